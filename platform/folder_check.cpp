#include "platform/folder_check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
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

// Runs in a thread of its own. The look is made by a vfork child: it costs
// no copy of the program's memory, and a child stuck in the file system is
// a process apart, so it holds neither the program's end nor, as its copies
// of our descriptors are closed first, the display connection whose windows
// would stay while it lives. This thread waits in vfork meanwhile, and is
// ended with the program.
void lookInChild(const QByteArray path, int answerFd)
{
    const pid_t child = ::vfork();
    if (child == 0) {
        // Async-signal-safe calls only, on this thread's stack.
        if (answerFd > 0)
            ::close_range(0, unsigned(answerFd) - 1, 0);
        ::close_range(unsigned(answerFd) + 1, UINT_MAX, 0);
        std::int32_t error = 0;
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            alignas(8) char entries[4096];
            if (::syscall(SYS_getdents64, fd, entries, sizeof entries) < 0)
                error = errno;
        }
        [[maybe_unused]] const ssize_t sent = ::write(answerFd, &error, sizeof error);
        ::_exit(0);
    }
    if (child < 0) {
        // No look: say the folder answered, and the dialog goes on as
        // without the check.
        const std::int32_t error = 0;
        [[maybe_unused]] const ssize_t sent = ::write(answerFd, &error, sizeof error);
    }
    ::close(answerFd);
    if (child > 0)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
}

} // namespace

FolderCheck::~FolderCheck()
{
    if (pendingFd_ >= 0)
        ::close(pendingFd_);
}

int FolderCheck::startLooking(const QByteArray &path)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    try {
        std::thread(lookInChild, path, ends[1]).detach();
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
