#include "sound/output/wave_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sound/bounds.h"
#include "sound/output/reader_records.h"

extern char **environ;

namespace pulsoro::sound {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kMaxTextBytes = 4096;
const char *const kReaderEnded = "its reader process ended";
const char *const kOutOfTurn = "its reader answered out of turn";

// Receives all of size bytes by the deadline; why says what failed.
bool receive(int fd, void *data, std::size_t size, Clock::time_point deadline, std::string &why)
{
    for (char *at = static_cast<char *>(data); size > 0;) {
        const ssize_t got = ::recv(fd, at, size, MSG_DONTWAIT);
        if (got > 0) {
            at += got;
            size -= std::size_t(got);
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            why = got == 0 || errno == ECONNRESET ? kReaderEnded : std::strerror(errno);
            return false;
        }
        // Nothing there yet: wait for it, no longer than the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) == 0) {
            why = "its file system did not answer within " + std::to_string(bounds::kFileRead.count()) + " ms";
            return false;
        }
    }
    return true;
}

// The next record: its head, and the payload of a Shape or an End (a Frames
// record's is left for read()), each within the bound; false, with why, when
// the reader failed or broke the order of its records.
bool nextRecord(int fd, RecordHead &head, std::string &payload, std::string &why)
{
    const auto deadline = Clock::now() + bounds::kFileRead;
    if (!receive(fd, &head, sizeof head, deadline, why))
        return false;
    const bool known =
        head.kind == RecordKind::Shape || head.kind == RecordKind::Frames || head.kind == RecordKind::End;
    if (!known || head.size < 0 || head.size > (head.kind == RecordKind::Frames ? kMaxRecordBytes : kMaxTextBytes)) {
        why = kOutOfTurn;
        return false;
    }
    payload.resize(head.kind == RecordKind::Frames ? 0 : std::size_t(head.size));
    return receive(fd, payload.data(), payload.size(), deadline, why);
}

// A reader, started and waiting for its path; -1 when none could start, and
// why says what the system refused.
int spawn(const std::string &program, std::string &why)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        why = std::string("the system refused a socket to its reader (") + std::strerror(errno) + ")";
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
    // It keeps only the socket and stderr, whatever we were started with.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    char name[] = "pulsoro-wave-reader";
    char *argv[] = {name, nullptr};
    pid_t first = 0;
    int error = posix_spawn(&first, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    // A program that is not there or does not run is an installation's
    // fault, not the system's.
    if (error != 0 && error != EAGAIN && error != ENOMEM) {
        why = "its reader " + program + " does not start (" + std::strerror(error) + ")";
        ::close(sv[0]);
        return -1;
    }
    int status = 0; // stays 0 when SIGCHLD is ignored and the system reaped it
    if (error == 0) {
        // It forks the reader and ends at once; its status is the fork's.
        while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
        }
        error = WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
    }
    if (error != 0) {
        why = std::string("the system refused a process to read it (") + std::strerror(error) + ")";
        ::close(sv[0]);
        return -1;
    }
    return sv[0];
}

int spare = -1; // a reader started ahead, for the next open; the sound thread's

} // namespace

void WaveReader::startSpare(const std::string &program)
{
    std::string why; // the open that needs one will say it
    if (spare < 0)
        spare = spawn(program, why);
}

WaveReader::Opened WaveReader::open(const std::string &program, const std::string &path)
{
    const auto ask = [&path](int reader) {
        return ::send(reader, path.data(), path.size(), MSG_NOSIGNAL) == ssize_t(path.size()) &&
               ::shutdown(reader, SHUT_WR) == 0;
    };
    std::string why;
    int sock = std::exchange(spare, -1);
    // A spare that has ended since (killed, say) gives way to a new reader.
    if (sock >= 0 && !ask(sock)) {
        ::close(sock);
        sock = -1;
    }
    if (sock < 0 && (sock = spawn(program, why)) >= 0 && !ask(sock)) {
        ::close(sock);
        sock = -1;
        why = kReaderEnded;
    }
    if (sock < 0)
        return {nullptr, why};
    RecordHead head{};
    std::string payload;
    if (nextRecord(sock, head, payload, why)) {
        Shape shape{};
        if (head.kind == RecordKind::Shape && payload.size() == sizeof shape) {
            std::memcpy(&shape, payload.data(), sizeof shape);
            if (shape.channels >= 1 && shape.channels <= kMaxChannels && shape.rate > 0 &&
                bytesPerSample(shape.format) > 0)
                return {std::make_unique<WaveReader>(sock, shape), {}};
        }
        // An End says why the file cannot be played.
        why = head.kind == RecordKind::End && !payload.empty() ? payload : kOutOfTurn;
    }
    ::close(sock);
    return {nullptr, why};
}

WaveReader::~WaveReader() { ::close(socket_); } // the reader ends when it sees it

std::size_t WaveReader::read(char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size && !ended_) {
        if (framesLeft_ == 0) {
            RecordHead head{};
            std::string payload;
            const bool got = nextRecord(socket_, head, payload, failure_);
            if (got && head.kind == RecordKind::Frames && std::size_t(head.size) % bytesPerFrame() == 0) {
                framesLeft_ = std::size_t(head.size);
                continue;
            }
            // An End says why the file ended early, or nothing when it played out.
            ended_ = true;
            if (got)
                failure_ = head.kind == RecordKind::End ? payload : kOutOfTurn;
            break;
        }
        const std::size_t part = std::min(size - done, framesLeft_);
        if (!receive(socket_, data + done, part, Clock::now() + bounds::kFileRead, failure_)) {
            ended_ = true;
            break;
        }
        done += part;
        framesLeft_ -= part;
    }
    return done;
}

} // namespace pulsoro::sound
