// Whether a folder answers, looked at off the GUI thread. A folder on a
// network share gone quiet, or on a FUSE file system that hangs, holds every
// call that touches it; Qt's file dialog makes such calls on the GUI thread
// as it opens in a folder. So the folder is looked at first by a helper
// program (platform/folder_look_main.cpp), a process that shares no memory
// with ours, and the GUI waits for it no longer than a bound, answering its
// windows meanwhile.
#pragma once

#include <QByteArray>
#include <QString>

namespace pulsoro {

class FolderCheck {
public:
    enum class Verdict {
        Answered, // the folder answered in time (also "no such folder")
        Silent, // no answer within the bound
        Interrupted, // the program is ending: nothing should open now
    };

    FolderCheck() = default;
    virtual ~FolderCheck();
    FolderCheck(const FolderCheck &) = delete;
    FolderCheck &operator=(const FolderCheck &) = delete;

    // Looks at folder (its path and one read of its entries) and waits for
    // the answer no longer than boundMs, running the event loop meanwhile.
    // A look still waiting from an earlier call on the same folder is waited
    // for again instead of starting another.
    Verdict check(const QString &folder, int boundMs);

protected:
    // Starts the look; returns a descriptor that becomes readable when it
    // has ended, or -1 when it could not start.
    virtual int startLooking(const QByteArray &path);

private:
    QByteArray pendingPath_;
    int pendingFd_ = -1; // a look that has not answered yet
};

} // namespace pulsoro
