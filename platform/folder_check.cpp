#include "platform/folder_check.h"

#include <cerrno>
#include <climits>
#include <cstdint>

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

constexpr int kAnswerFd = 3;

bool readableNow(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// In the helper: async-signal-safe calls only (we forked a threaded process).
[[noreturn]] void look(const char *path)
{
    std::int32_t error = 0;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        alignas(8) char entries[4096];
        if (::syscall(SYS_getdents64, fd, entries, sizeof entries) < 0)
            error = errno;
    }
    [[maybe_unused]] const ssize_t sent = ::write(kAnswerFd, &error, sizeof error);
    ::_exit(0);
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
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    if (middle == 0) {
        // Twice forked, the helper belongs to init: nobody has to wait for
        // it, and a helper stuck in the file system may outlive us. It keeps
        // nothing of ours but its pipe (not the display connection, whose
        // windows would stay while it lives).
        if (::fork() == 0) {
            ::dup2(ends[1], kAnswerFd);
            ::close_range(kAnswerFd + 1, UINT_MAX, 0);
            look(path.constData());
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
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
    if (!readableNow(fd)) {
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
