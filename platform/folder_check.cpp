#include "platform/folder_check.h"

#include "platform/helper_place.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
    // It keeps the answer's pipe and stderr: none of our descriptors (the
    // display connection) stays open while a look is stuck.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const std::optional<std::filesystem::path> helpers = helperFolder();
    if (!helpers)
        return -1; // unknown where it lies: the dialog goes on as without the check
    const std::string program = (*helpers / "pulsoro-folder-look").string();
    char name[] = "pulsoro-folder-look";
    char *argv[] = {name, const_cast<char *>(path.constData()), nullptr};
    pid_t first = 0;
    const int error = posix_spawn(&first, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // It forks the look and ends at once (0 too when SIGCHLD is ignored).
    int status = 0;
    while (error == 0 && ::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(ends[0]);
        return -1; // no look: the dialog goes on as without the check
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
