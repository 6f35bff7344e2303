// The real platform services on Qt: file-open dialog, message box, shell
// open, native window text and process end.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/folder_check.h"
#include "platform/services.h"

class QFileDialog;
class QObject;

namespace pulsoro {

// Qt's own file dialog (never a desktop theme's), so that the filter matches
// names in any letter case everywhere. A typed name that names nothing comes
// back as it is; the caller tests it.
//
// One dialog serves every use while its parent lives: it is built at the
// first use, hidden when it closes and set afresh at the next, so that
// nothing of an earlier use shows (name, selection, scroll, view). Building
// it once spares the icons and fonts Qt loads for each new dialog, and the
// tear-down of its file watcher and file-info thread.
//
// Qt would keep a dialog's recent folders and view in a file every Qt
// program of the user shares; this dialog keeps them to itself.
//
// The folder it opens in is looked at first (platform/folder_check.h): one
// that does not answer within a bound is passed over for the home folder,
// with a line on stderr, and looked at again at the next showing.
class QtFileDialog : public IFileDialog {
public:
    // Tests hand in their own check; by default a real one.
    explicit QtFileDialog(FolderCheck *folderCheck = nullptr);
    ~QtFileDialog() override;
    std::optional<QString> showOpen(QWidget *parent, const OpenDialogOptions &options) override;

private:
    void build(QWidget *parent, const QString &folder);

    // The dialog, and what the user may change in it as it was built.
    std::unique_ptr<FolderCheck> ownFolderCheck_;
    FolderCheck &folderCheck_;
    bool checkingFolder_ = false;
    QPointer<QFileDialog> dialog_;
    int builtView_ = 0;
    QList<QUrl> builtSidebar_;
    QStringList builtHistory_;
    QByteArray builtSplitter_;
    QByteArray builtHeader_;
};

// A typed name without an extension gets the default extension: the file
// whose name is the typed one with that extension in any letter case, the
// given case preferred; when there is none, the extension as given.
QString withDefaultExtension(const QString &path, const QString &extension);

class QtMessageBox : public IMessageBox {
public:
    void show(QWidget *parent, const QString &text, const QString &title) override;
};

class QtShell : public IShell {
public:
    void openUrl(const QString &address) override;
};

class QtWindowText : public INativeWindowText {
public:
    void setWindowText(QWidget *window, const QString &text) override;
};

// Ends the event loop at once after running beforeExit; main() returns and
// the windows go with it. From then on no input reaches a window, also input
// that the ending pass of the loop still delivers.
class QtProcess : public IProcess {
public:
    explicit QtProcess(std::function<void()> beforeExit = {});
    ~QtProcess() override;
    void endProcess() override;

private:
    std::function<void()> beforeExit_;
    std::unique_ptr<QObject> inputBlocker_;
};

} // namespace pulsoro
