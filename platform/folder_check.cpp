#include "platform/folder_check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

namespace pulsoro {

namespace {

bool readableWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

bool readableNow(int fd) { return readableWithin(fd, 0); }

// A folder that answers does so within a fraction of a millisecond; this
// long it is waited for as a plain call, so that nothing else runs before
// the dialog (the sound output's first load, due once the dialog's loop
// runs, would hold up the dialog's build).
constexpr int kPlainWaitMs = 3;

struct Look {
    const char *path;
    int answerFd;
};

// The child: shares our memory but has its own copies of our descriptors,
// closed first. Plain system calls only, on a stack of its own; nothing of
// the runtime's (its errno is the waiting thread's, which waits meanwhile).
[[gnu::no_sanitize_address]] int lookInChild(void *argument)
{
    const Look &look = *static_cast<const Look *>(argument);
    const long answerFd = look.answerFd;
    if (answerFd > 0)
        ::syscall(SYS_close_range, 0, answerFd - 1, 0);
    ::syscall(SYS_close_range, answerFd + 1, UINT_MAX, 0);
    std::int32_t error = 0;
    const long fd = ::syscall(SYS_openat, AT_FDCWD, look.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        alignas(8) char entries[4096];
        if (::syscall(SYS_getdents64, fd, entries, sizeof entries) < 0)
            error = errno;
    }
    ::syscall(SYS_sendto, answerFd, &error, sizeof error, MSG_NOSIGNAL, nullptr, 0);
    ::syscall(SYS_exit, 0);
    return 0;
}

constexpr std::size_t kChildStack = 64 * 1024;

// Runs in a thread of its own. The look is made by a child process that
// shares our memory: it costs no copy of the program's page tables, and a
// child stuck in the file system is a process apart, holding neither the
// program's end nor, as its copies of our descriptors are closed first, the
// display connection whose windows would stay while it lives. This thread
// waits for it meanwhile, and is ended with the program.
void lookAside(const QByteArray path, int answerFd)
{
    void *stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    Look look{path.constData(), answerFd};
    const pid_t child =
        stack == MAP_FAILED ? -1 : ::clone(lookInChild, static_cast<char *>(stack) + kChildStack, CLONE_VM | SIGCHLD, &look);
    if (child < 0) {
        // No look: say the folder answered, and the dialog goes on as
        // without the check.
        const std::int32_t error = 0;
        [[maybe_unused]] const ssize_t sent = ::send(answerFd, &error, sizeof error, MSG_NOSIGNAL);
    }
    ::close(answerFd);
    if (child < 0) {
        if (stack != MAP_FAILED)
            ::munmap(stack, kChildStack);
        return;
    }
    // The child's stack and look stay while it may use them: until it has
    // ended (ECHILD: someone else took its end). The child shares this
    // thread's errno, but none of its calls can set ECHILD.
    for (;;) {
        const pid_t ended = ::waitpid(child, nullptr, 0);
        if (ended == child || (ended < 0 && errno == ECHILD))
            break;
    }
    ::munmap(stack, kChildStack);
}

} // namespace

FolderCheck::~FolderCheck()
{
    if (pendingFd_ >= 0)
        ::close(pendingFd_);
}

int FolderCheck::startLooking(const QByteArray &path)
{
    // A socket, not a pipe: a late answer to a closed end must not raise
    // SIGPIPE in a child that shares our signal handlers' memory.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    try {
        std::thread(lookAside, path, ends[1]).detach();
    } catch (const std::system_error &) {
        // No thread to spare (a thread limit): no look.
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    return ends[0];
}

FolderCheck::Verdict FolderCheck::check(const QString &folder, int boundMs)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd = -1;
    if (pendingFd_ >= 0 && pendingPath_ == path && !readableNow(pendingFd_)) {
        fd = pendingFd_; // still looking since the last time: wait on
    } else {
        // A late answer is old news: the folder may have gone quiet since.
        if (pendingFd_ >= 0)
            ::close(pendingFd_);
        fd = startLooking(path);
        if (fd < 0)
            return Verdict::Answered; // no helper: go on as without the check
    }
    pendingFd_ = -1;

    enum { kEndedElsewhere = 0, kLooked = 1, kTimedOut = 2 };
    int ended = kLooked;
    if (!readableWithin(fd, std::min(kPlainWaitMs, boundMs))) {
        QEventLoop loop;
        QSocketNotifier answer(fd, QSocketNotifier::Read);
        QObject::connect(&answer, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(kLooked); });
        QTimer bound;
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        QObject::connect(&bound, &QTimer::timeout, &loop, [&loop] { loop.exit(kTimedOut); });
        bound.start(boundMs);
        ended = loop.exec();
    }
    if (ended == kLooked) {
        ::close(fd);
        return Verdict::Answered;
    }
    pendingPath_ = path;
    pendingFd_ = fd;
    return ended == kTimedOut ? Verdict::Silent : Verdict::Interrupted;
}

} // namespace pulsoro
