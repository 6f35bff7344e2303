// The real platform services on Qt: file-open dialog, message box, shell
// open, native window text and process end.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QPointer>

#include "platform/services.h"

class QFileDialog;
class QObject;
class QThreadPool;

namespace pulsoro {

// Qt's own file dialog (never a desktop theme's), so that the filter matches
// names in any letter case everywhere. A typed name that names nothing comes
// back as it is; the caller tests it.
//
// Each dialog is destroyed from the event loop after the caller is done with
// the choice, and gives back what it took: Qt's pixmap cache keeps the icons
// of every dialog otherwise. As it is destroyed, Qt writes the dialog's own
// memory (recent folders, view, sidebar) to its per-user file with two disk
// syncs; that write lands in a scratch folder in memory, and a worker thread
// carries it into the per-user file.
class QtFileDialog : public IFileDialog {
public:
    QtFileDialog();
    ~QtFileDialog() override;
    std::optional<QString> showOpen(QWidget *parent, const OpenDialogOptions &options) override;

    // Waits until the dialog's memory is in its per-user file; for tests.
    void waitForHistory();

private:
    void dispose(QFileDialog *dialog);

    std::unique_ptr<QThreadPool> writer_;
    QString historyFile_;
    std::vector<QPointer<QFileDialog>> closing_; // shown, not yet disposed of
};

// A typed name without an extension gets the default extension: the file
// whose name is the typed one with that extension in any letter case, the
// given case preferred; when there is none, the extension as given.
QString withDefaultExtension(const QString &path, const QString &extension);

class QtMessageBox : public IMessageBox {
public:
    // Style 0 is the only one this program uses: one OK button, no icon.
    void show(QWidget *parent, const QString &text, const QString &title, int style) override;
};

class QtShell : public IShell {
public:
    void openUrl(QWidget *owner, const QString &address) override;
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
