#include "sound/output/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pulsoro::sound {

namespace {

struct Request {
    std::int64_t offset;
    std::int64_t size;
};

struct Reply {
    std::int32_t status; // 0, an errno value, or kNotRegular
    std::int64_t size;   // of the file (open) or of the data that follows (read); the mode when not regular
};

constexpr std::int32_t kNotRegular = -1;
constexpr int kHelperFd = 3;

// In the helper: async-signal-safe calls only (we forked a threaded process).
// Moves all of size bytes with io (read or write), across short counts and
// signals; false at an error or the end of the stream.
template <typename Byte, typename Io>
bool whole(Io io, int fd, Byte *at, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = io(fd, at, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
        size -= std::size_t(done);
    }
    return true;
}

bool sendAll(int fd, const void *data, std::size_t size)
{
    return whole(::write, fd, static_cast<const char *>(data), size);
}

bool receiveAll(int fd, void *data, std::size_t size)
{
    return whole(::read, fd, static_cast<char *>(data), size);
}

[[noreturn]] void serve(char *buffer, std::int64_t bufferSize)
{
    const int sock = kHelperFd;
    // First the path, as a length and the bytes.
    std::uint32_t length = 0;
    if (!receiveAll(sock, &length, sizeof length) || length == 0 || length >= std::uint32_t(bufferSize)
        || !receiveAll(sock, buffer, length))
        ::_exit(0);
    buffer[length] = '\0';
    const char *path = buffer;
    // Look before opening: opening a device node can have effects of its own,
    // and a FIFO without writer would block a plain open.
    struct stat before {};
    Reply reply{0, 0};
    int fd = -1;
    if (::stat(path, &before) != 0) {
        reply.status = errno;
    } else if (!S_ISREG(before.st_mode)) {
        reply.status = kNotRegular;
        reply.size = before.st_mode;
    } else if ((fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) < 0) {
        reply.status = errno;
    } else {
        struct stat after {};
        if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_dev != before.st_dev
            || after.st_ino != before.st_ino) {
            reply.status = kNotRegular; // swapped under us
            reply.size = after.st_mode;
        } else {
            reply.size = after.st_size;
        }
    }
    if (!sendAll(sock, &reply, sizeof reply) || reply.status != 0)
        ::_exit(0);
    Request request{};
    while (receiveAll(sock, &request, sizeof request)) {
        const std::int64_t want = std::clamp<std::int64_t>(request.size, 0, bufferSize);
        ssize_t got;
        do
            got = ::pread(fd, buffer, std::size_t(want), off_t(request.offset));
        while (got < 0 && errno == EINTR);
        Reply answer{got < 0 ? errno : 0, got < 0 ? 0 : std::int64_t(got)};
        if (!sendAll(sock, &answer, sizeof answer) || !sendAll(sock, buffer, std::size_t(answer.size)))
            break;
    }
    ::_exit(0);
}

// Waits for the socket to be readable, up to the deadline.
bool readable(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

std::string errnoText(int error) { return std::strerror(error); }

const char *const kReaderEnded = "its reader process ended";

// Receives size bytes, each part within the deadline; why says what failed.
bool receive(int fd, void *data, std::size_t size, std::chrono::steady_clock::time_point deadline, std::string &why)
{
    char *at = static_cast<char *>(data);
    while (size > 0) {
        if (!readable(fd, deadline)) {
            why = "its file system did not answer within " + std::to_string(FileReader::kTimeoutMs) + " ms";
            return false;
        }
        const ssize_t got = ::recv(fd, at, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            why = got == 0 || errno == ECONNRESET ? kReaderEnded : errnoText(errno);
            return false;
        }
        at += got;
        size -= std::size_t(got);
    }
    return true;
}

std::chrono::steady_clock::time_point deadline()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(FileReader::kTimeoutMs);
}

bool sendWhole(int fd, const void *data, std::size_t size)
{
    return ::send(fd, data, size, MSG_NOSIGNAL) == ssize_t(size);
}

// A helper, started and waiting for its path; -1 when none could start, and
// why says what the system refused.
int spawn(std::string &why)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        why = "the system refused a socket to its reader (" + errnoText(errno) + ")";
        return -1;
    }
    // Everything the helper uses exists before the fork.
    std::vector<char> buffer(static_cast<std::size_t>(FileReader::kBlockBytes));
    const pid_t middle = ::fork();
    if (middle < 0) {
        why = "the system refused a process to read it (" + errnoText(errno) + ")";
        ::close(sv[0]);
        ::close(sv[1]);
        return -1;
    }
    if (middle == 0) {
        // Twice forked, the helper belongs to init: nobody has to wait for
        // it, and it may outlive us. It keeps only the socket and the file.
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::dup2(sv[1], kHelperFd);
            ::close_range(kHelperFd + 1, UINT_MAX, 0);
            serve(buffer.data(), FileReader::kBlockBytes);
        }
        // Its status tells what the system answered.
        ::_exit(helper < 0 ? (errno & 0xff) : 0);
    }
    ::close(sv[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        why = "the system refused a process to read it (" + errnoText(WEXITSTATUS(status)) + ")";
        ::close(sv[0]);
        return -1;
    }
    return sv[0];
}

std::mutex spareMutex;
int spare = -1; // a helper started ahead, for the next open

// A file type, as the lines about a file name it.
std::string typeName(std::int64_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFREG: return "a file that changed while it was opened";
    default: return "something else";
    }
}

} // namespace

void FileReader::startSpare()
{
    std::lock_guard lock(spareMutex);
    std::string why; // the open that needs one will say it
    if (spare < 0)
        spare = spawn(why);
}

FileReader::Opened FileReader::open(const std::string &path)
{
    int sock;
    {
        std::lock_guard lock(spareMutex);
        sock = spare;
        spare = -1;
    }
    const std::uint32_t length = std::uint32_t(std::min<std::size_t>(path.size(), std::size_t(kBlockBytes)));
    const auto ask = [&](int helper) {
        return sendWhole(helper, &length, sizeof length) && sendWhole(helper, path.data(), length);
    };
    // A spare that has ended since (killed, say) gives way to a new helper.
    if (sock >= 0 && !ask(sock)) {
        ::close(sock);
        sock = -1;
    }
    std::string why;
    if (sock < 0) {
        sock = spawn(why);
        if (sock < 0)
            return {nullptr, why};
        if (!ask(sock)) {
            ::close(sock);
            return {nullptr, kReaderEnded};
        }
    }
    Reply reply{};
    if (!receive(sock, &reply, sizeof reply, deadline(), why)) {
        ::close(sock);
        return {nullptr, why}; // stalled, or the helper ended
    }
    if (reply.status != 0) {
        ::close(sock);
        if (reply.status == ENOENT || reply.status == ENOTDIR)
            return {nullptr, "there is no such file"};
        if (reply.status == kNotRegular)
            return {nullptr, "it is " + typeName(reply.size) + ", not a regular file"};
        return {nullptr, errnoText(reply.status)};
    }
    return {std::make_unique<FileReader>(sock, reply.size), {}};
}

FileReader::FileReader(int socket, std::int64_t size) : socket_(socket), size_(size) {}

FileReader::~FileReader() { ::close(socket_); } // the helper ends when it sees it

bool FileReader::fail(std::string why)
{
    failed_ = true;
    failure_ = std::move(why);
    return false;
}

bool FileReader::fetch(std::int64_t offset)
{
    const Request request{offset, kBlockBytes};
    Reply reply{};
    std::string why;
    if (!sendWhole(socket_, &request, sizeof request))
        return fail(kReaderEnded);
    if (!receive(socket_, &reply, sizeof reply, deadline(), why))
        return fail(why);
    if (reply.status != 0)
        return fail("its reads fail (" + errnoText(reply.status) + ")");
    if (reply.size < 0 || reply.size > kBlockBytes)
        return fail("its reader answered out of turn");
    block_.resize(std::size_t(reply.size));
    if (!receive(socket_, block_.data(), block_.size(), deadline(), why))
        return fail(why);
    blockStart_ = offset;
    blockEnd_ = offset + reply.size;
    return true;
}

std::int64_t FileReader::read(void *data, std::int64_t n, std::int64_t offset)
{
    char *out = static_cast<char *>(data);
    std::int64_t done = 0;
    while (done < n && !failed_) {
        const std::int64_t at = offset + done;
        if (at < blockStart_ || at >= blockEnd_) {
            if (!fetch(at))
                break;
            if (blockEnd_ == blockStart_)
                return done; // the end of the file
        }
        const std::int64_t part = std::min(n - done, blockEnd_ - at);
        std::memcpy(out + done, block_.data() + (at - blockStart_), std::size_t(part));
        done += part;
    }
    return failed_ && done == 0 ? -1 : done;
}

} // namespace pulsoro::sound
