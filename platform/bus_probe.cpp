/*
 * Talks to D-Bus daemons over raw Unix sockets with non-blocking calls and poll, and rewrites the
 * address variables of those that stay silent. dropSilentBuses picks the addresses and hands them
 * to probe, which walks an address list, connects, authenticates and may then ask for the
 * accessibility bus. The deadline set at the start of probe is passed down to each wait.
 * authenticate and askAccessibility share one receive buffer, in that order, because bytes read
 * past the handshake line belong to the messages after it.
 */
#include "platform/bus_probe.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtGlobal>

namespace pulsoro::bus {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    // The cast drops fractions, so less than a millisecond left counts as 0. A passed deadline
    // also gives 0, since poll takes a negative timeout as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for events on fd until the deadline; false when none came.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The timeout is worked out anew on each round, so signals that interrupt poll cannot
        // stretch the wait beyond the deadline.
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

// --- addresses ---------------------------------------------------------------

std::string unescape(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // For "%2c" at i = 0, i + 2 is 2 and below the size of 3, so the escape becomes a comma. A
        // cut-off or non-hex one, such as "%2" or "%zz", is copied as it stands.
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string hex(value.substr(i + 1, 2));
            char *end = nullptr;
            const long byte = std::strtol(hex.c_str(), &end, 16);
            if (hex.size() == 2 && end == hex.c_str() + 2) {
                out.push_back(char(byte));
                i += 2;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

// A Unix socket of an address: its path, '\0' first for an abstract name.
std::optional<std::string> unixSocketOf(std::string_view entry)
{
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || entry.substr(0, colon) != "unix")
        return std::nullopt;
    std::string_view keys = entry.substr(colon + 1);
    while (!keys.empty()) {
        // Splitting comes before unescaping, so an escaped comma inside a value cannot end it
        // early. "unix:path=/run/b,guid=12" yields "path=/run/b" in the first round and returns
        // there.
        const std::size_t comma = keys.find(',');
        const std::string_view pair = keys.substr(0, comma);
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, eq);
        const std::string value = unescape(pair.substr(eq + 1));
        if (key == "path")
            return value;
        if (key == "abstract")
            return std::string(1, '\0') + value;
        if (key == "runtime" && value == "yes") {
            const char *runtime = std::getenv("XDG_RUNTIME_DIR");
            if (runtime && *runtime)
                return std::string(runtime) + "/bus";
        }
    }
    return std::nullopt;
}

// An abstract name starts with a zero byte, at which the "%s" in say would stop, so it is shown
// with '@' instead: "\0bus" becomes "@bus".
std::string readable(const std::string &socketPath)
{
    return socketPath.empty() || socketPath[0] != '\0' ? socketPath : "@" + socketPath.substr(1);
}

// A connected socket, -1 when nothing listens, -2 when the connect itself
// did not end within the bound.
int connectUnix(const std::string &path, Clock::time_point deadline)
{
    sockaddr_un address{};
    // One byte is kept for the terminating zero, which the zeroed struct already supplies. A path
    // that does not fit counts as no server.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The kernel takes an abstract name by its length, so counting an extra zero would name
    // another socket. "\0bus" adds 4 to the offset, "/bus" adds 5 with its terminator.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] == '\0' ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        return fd;
    // A full backlog: the daemon has not taken its earlier callers either.
    if (errno == EAGAIN || errno == EINPROGRESS) {
        int error = 0;
        socklen_t size = sizeof error;
        if (waitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            error == 0)
            return fd;
        ::close(fd);
        // error is still 0 when the wait ran out, which gives -2; a code fetched from SO_ERROR
        // means the connect failed, which gives -1.
        return error == 0 ? -2 : -1;
    }
    ::close(fd);
    return -1;
}

bool sendAll(int fd, std::string_view data, Clock::time_point deadline)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Reads what has come, waiting for more until the deadline; false at the
// end of the stream, an error or the deadline.
bool receiveMore(int fd, std::string &into, Clock::time_point deadline)
{
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            into.append(chunk, std::size_t(n));
            return true;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || !waitFor(fd, POLLIN, deadline))
            return false;
    }
}

// --- messages ----------------------------------------------------------------

// Little-endian D-Bus marshalling, the little this probe sends.
class Writer {
public:
    // Padding is counted from the start of bytes, so a message has to begin at offset 0 of its
    // Writer.
    void align(std::size_t n)
    {
        while (bytes.size() % n)
            bytes.push_back('\0');
    }
    void byte(std::uint8_t v) { bytes.push_back(char(v)); }
    void u32(std::uint32_t v)
    {
        align(4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char((v >> (8 * i)) & 0xff));
    }
    void string(std::string_view s)
    {
        u32(std::uint32_t(s.size()));
        bytes.append(s);
        bytes.push_back('\0');
    }
    void signature(std::string_view s)
    {
        byte(std::uint8_t(s.size()));
        bytes.append(s);
        bytes.push_back('\0');
    }
    void patch32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = char((v >> (8 * i)) & 0xff);
    }
    std::string bytes;
};

// Asks the bus not to launch a service for the call; when the service is not running, an error
// comes back instead.
constexpr std::uint8_t kNoAutoStart = 0x2;

std::string methodCall(std::uint32_t serial, std::string_view path, std::string_view interface,
                       std::string_view member, std::string_view destination, std::uint8_t flags)
{
    Writer w;
    w.byte('l');
    w.byte(1); // method call
    w.byte(flags);
    w.byte(1); // protocol version
    w.u32(0);  // no body
    w.u32(serial);
    w.u32(0); // header fields' length, set below
    const std::size_t fieldsStart = w.bytes.size();
    const auto field = [&w](std::uint8_t code, char type, std::string_view value) {
        w.align(8);
        w.byte(code);
        w.signature(std::string_view(&type, 1));
        w.string(value);
    };
    field(1, 'o', path);
    field(2, 's', interface);
    field(3, 's', member);
    field(6, 's', destination);
    // The length covers the fields but not the padding after them, hence the patch before the last
    // align. In the Hello call the fields run from 16 to 125, so 109 goes to offset 12 and the
    // message is padded to 128 bytes.
    w.patch32(12, std::uint32_t(w.bytes.size() - fieldsStart));
    w.align(8);
    return w.bytes;
}

struct Message {
    std::uint8_t type = 0;
    std::uint32_t replySerial = 0;
    std::string body;
    // The body stays raw, so reading numbers from it takes the sender's byte order.
    bool bigEndian = false;
};

std::uint32_t read32(const std::string &b, std::size_t at, bool big)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Going through uint8_t keeps a byte such as 0xff from being sign-extended over the higher
        // bits. Bytes 01 00 00 00 read as 1 little-endian and as 0x01000000 big-endian.
        const auto byte = std::uint32_t(std::uint8_t(b[at + std::size_t(i)]));
        v |= big ? byte << (8 * (3 - i)) : byte << (8 * i);
    }
    return v;
}

// Rounds v up to a multiple of n: alignUp(125, 8) is 132 / 8 * 8 = 128, and 128 stays 128.
constexpr std::size_t alignUp(std::size_t v, std::size_t n) { return (v + n - 1) / n * n; }

// Takes one whole message off the front of buffer, if there is one. Sets
// broken when what came is no D-Bus message.
std::optional<Message> takeMessage(std::string &buffer, bool &broken)
{
    // Too short for the fixed header: broken stays false, which tells the caller to read more and
    // try again.
    if (buffer.size() < 16)
        return std::nullopt;
    Message m;
    m.bigEndian = buffer[0] == 'B';
    if (!m.bigEndian && buffer[0] != 'l') {
        broken = true;
        return std::nullopt;
    }
    m.type = std::uint8_t(buffer[1]);
    const std::uint64_t bodyLength = read32(buffer, 4, m.bigEndian);
    const std::uint64_t fieldsLength = read32(buffer, 12, m.bigEndian);
    // A length beyond these caps ends the exchange at once, rather than having the caller gather
    // bytes for a message of that size.
    if (bodyLength > (1u << 27) || fieldsLength > (1u << 26)) {
        broken = true;
        return std::nullopt;
    }
    const std::size_t bodyStart = alignUp(16 + std::size_t(fieldsLength), 8);
    const std::size_t total = bodyStart + std::size_t(bodyLength);
    if (buffer.size() < total)
        return std::nullopt;
    // The header fields: only the serial a reply answers matters here.
    std::size_t at = 16;
    const std::size_t end = 16 + std::size_t(fieldsLength);
    while (at < end) {
        // The message starts at offset 0 of the buffer, so offsets can be aligned directly. A
        // field is a code, a one-letter signature with its length and closing zero, then the
        // value, which is why at moves on by 4.
        at = alignUp(at, 8);
        if (at + 3 > end)
            break;
        const auto code = std::uint8_t(buffer[at]);
        const auto sigLength = std::uint8_t(buffer[at + 1]);
        if (sigLength != 1 || at + 4 > end)
            break;
        const char type = buffer[at + 2];
        at += 4;
        if (type == 'u' || type == 'h') {
            at = alignUp(at, 4);
            if (at + 4 > end)
                break;
            if (code == 5)
                m.replySerial = read32(buffer, at, m.bigEndian);
            at += 4;
        } else if (type == 's' || type == 'o') {
            at = alignUp(at, 4);
            if (at + 4 > end)
                break;
            at += 4 + std::size_t(read32(buffer, at, m.bigEndian)) + 1;
        } else if (type == 'g') {
            at += 1 + std::size_t(std::uint8_t(buffer[at])) + 1;
        } else {
            break;
        }
    }
    m.body = buffer.substr(bodyStart, std::size_t(bodyLength));
    // Dropping the message brings the next one to offset 0, where the alignment above expects it.
    buffer.erase(0, total);
    return m;
}

// The handshake: a credentials byte and the EXTERNAL mechanism. Any answer
// line counts; a refusal is an answer too.
bool authenticate(int fd, std::string &received, Clock::time_point deadline)
{
    std::string uid = std::to_string(::getuid());
    std::string hex;
    // The user id goes out as the hex of its decimal digits: 1000 becomes "31303030".
    for (const char c : uid) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", unsigned(std::uint8_t(c)));
        hex += pair;
    }
    const std::string request = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
    if (!sendAll(fd, request, deadline))
        return false;
    while (received.find("\r\n") == std::string::npos)
        if (!receiveMore(fd, received, deadline))
            return false;
    return true;
}

// After the handshake: hello, then the launcher's address. Empty when the
// launcher is not there or the bus does not answer in time.
std::string askAccessibility(int fd, std::string &received, Clock::time_point deadline)
{
    const bool accepted = received.rfind("OK ", 0) == 0;
    // Relies on authenticate having left a full line in received. Cutting it off puts any message
    // bytes at the front for takeMessage.
    received.erase(0, received.find("\r\n") + 2);
    if (!accepted)
        return {};
    // Both calls go out together with BEGIN, without waiting for replies in between. Hello has to
    // come first, as a bus accepts no other call before it; serial 2 marks the reply looked for
    // below.
    const std::string request =
        "BEGIN\r\n" +
        methodCall(1, "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "org.freedesktop.DBus", 0) +
        methodCall(2, "/org/a11y/bus", "org.a11y.Bus", "GetAddress", "org.a11y.Bus", kNoAutoStart);
    if (!sendAll(fd, request, deadline))
        return {};
    for (;;) {
        bool broken = false;
        while (auto message = takeMessage(received, broken)) {
            if (message->replySerial != 2)
                continue; // the hello's answer, the name signal
            if (message->type != 2 || message->body.size() < 5)
                return {}; // an error: no launcher
            const std::uint32_t length = read32(message->body, 0, message->bigEndian);
            // The size test above keeps this subtraction from wrapping; the 5 bytes are the length
            // and the closing zero. A 12-character address makes a body of 17 bytes, so 12 passes
            // and 13 does not.
            if (length > message->body.size() - 5)
                return {};
            return message->body.substr(4, length);
        }
        if (broken || !receiveMore(fd, received, deadline))
            return {};
    }
}

bool isQt6()
{
    // The bus waits below are Qt 6's (seen in 6.4 and 6.8); other majors are
    // left as they are.
    return std::strncmp(qVersion(), "6.", 2) == 0;
}

void say(const char *bus, const Probe &probe, int boundMs)
{
    std::fprintf(stderr, "pulsoro: the %s at %s did not answer within %d ms; starting without it\n", bus,
                 probe.where.c_str(), boundMs);
}

} // namespace

Probe probe(const std::string &addresses, int boundMs, bool askAccessibilityAddress)
{
    // One deadline serves the whole list, so later entries get only the time that earlier ones
    // left.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    Probe result;
    std::string_view rest = addresses;
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view entry = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::optional<std::string> socketPath = unixSocketOf(entry);
        // Entries of other kinds leave result untouched, so a list with no usable one returns
        // NotProbed and an empty where.
        if (!socketPath || socketPath->empty())
            continue;
        result.where = readable(*socketPath);
        const int fd = connectUnix(*socketPath, deadline);
        if (fd == -1) {
            result.outcome = Probe::Outcome::NoServer;
            continue; // as the bus library does: the next address
        }
        if (fd == -2) {
            result.outcome = Probe::Outcome::Silent;
            return result;
        }
        std::string received;
        const bool answered = authenticate(fd, received, deadline);
        // Settled before the accessibility question, so a bus that completed the handshake stays
        // Answered even when no address comes back.
        result.outcome = answered ? Probe::Outcome::Answered : Probe::Outcome::Silent;
        if (answered && askAccessibilityAddress)
            result.accessibilityAddress = askAccessibility(fd, received, deadline);
        ::close(fd);
        return result;
    }
    return result;
}

void dropSilentBuses(int boundMs)
{
    if (!isQt6())
        return;
    // The session bus as the bus library finds it: the variable, else the
    // user's bus in the runtime folder.
    std::string session;
    if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        session = address;
    } else if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st{};
        const std::string path = std::string(runtime) + "/bus";
        if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
            session = "unix:path=" + path;
    }

    // Qt's accessibility bridge takes AT_SPI_BUS_ADDRESS before anything
    // else, and otherwise asks the session bus.
    std::string accessibility;
    if (const char *address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address)
        accessibility = address;

    if (!session.empty()) {
        const Probe asked = probe(session, boundMs, accessibility.empty());
        // Only silence is acted on: with NoServer or NotProbed the variable keeps its value.
        if (asked.outcome == Probe::Outcome::Silent) {
            say("session bus", asked, boundMs);
            setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
        } else if (accessibility.empty()) {
            accessibility = asked.accessibilityAddress;
        }
    }
    if (!accessibility.empty()) {
        // This probe starts a deadline of its own, so two silent buses can cost twice boundMs:
        // about 600 ms for a bound of 300.
        const Probe asked = probe(accessibility, boundMs, false);
        if (asked.outcome == Probe::Outcome::Silent) {
            say("accessibility bus", asked, boundMs);
            setenv("AT_SPI_BUS_ADDRESS", kNoBusAddress, 1);
        }
    }
}

} // namespace pulsoro::bus
