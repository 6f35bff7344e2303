#include "platform/qt_services.h"

#include <cstdio>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout> // the message box's layout
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>
#include <QUrl>
#include <QVersionNumber>
#include <QWidget>

#include "platform/time_bounds.h"

namespace pulsoro {

namespace {

// "description|pattern|..." to Qt's "description (patterns)". Patterns are
// separated by ';' in that text and by blanks in Qt's. A description that
// already ends in its patterns is kept as it stands.
QStringList nameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
        if (patterns.isEmpty())
            continue;
        const QString tail = u'(' + patterns + u')';
        result << (description.endsWith(tail) ? description : (description + u' ' + tail).trimmed());
    }
    return result;
}

// "*.WAV" names the extension; Qt wants it bare.
QString bareSuffix(const QString &defaultExt)
{
    QString suffix = defaultExt.trimmed();
    if (suffix.startsWith(u'*'))
        suffix.remove(0, 1);
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    if (suffix.contains(u'*') || suffix.contains(u'?') || suffix.contains(u'.'))
        return QString();
    return suffix;
}

void closePopups()
{
    // A popup may open another as it closes; a bounded sweep still ends.
    for (int i = 0; i < 16; ++i) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        popup->hide();
    }
}

} // namespace

QString withDefaultExtension(const QString &path, const QString &extension)
{
    const QFileInfo typed(path);
    if (extension.isEmpty() || typed.fileName().isEmpty() || typed.fileName().contains(u'.') || typed.isDir())
        return path;
    const QString stem = path + u'.';
    const QString exact = stem + extension;
    // Every spelling of the extension, the given one first, then all small
    // letters, then the rest. Extensions are short; a long one is taken as
    // given.
    QList<qsizetype> letters;
    for (qsizetype i = 0; i < extension.size(); ++i)
        if (extension[i].toLower() != extension[i].toUpper())
            letters << i;
    if (letters.size() > 8)
        return exact;
    QStringList spellings{extension, extension.toLower()};
    for (int mask = 0; mask < (1 << letters.size()); ++mask) {
        QString spelling = extension;
        for (qsizetype bit = 0; bit < letters.size(); ++bit) {
            const QChar c = extension[letters[bit]];
            spelling[letters[bit]] = (mask & (1 << bit)) ? c.toUpper() : c.toLower();
        }
        spellings << spelling;
    }
    spellings.removeDuplicates();
    for (const QString &spelling : spellings) {
        const QFileInfo candidate(stem + spelling);
        if (candidate.exists() && !candidate.isDir())
            return candidate.filePath();
    }
    return exact; // names nothing; the caller says so
}

namespace {

// Swallows user input on its way to any object. For QCoreApplication::exit(),
// which lets the running loops finish their pass first (Qt 6, seen on 6.4 and
// 6.8; the Process test of tests/gui/qt_services_test.cpp checks it on each Qt).
class InputBlocker : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::ToolTip: return true;
        default: return false;
        }
    }
};

} // namespace

namespace {

// Qt reads a file dialog's state (recent folders, view, sidebar) from a file
// every Qt program of the user shares as the dialog is built, and writes it
// back as the dialog is destroyed. Pointed at a folder below a file, which
// can never exist, every read finds nothing and every write fails at once:
// no file is touched, and whatever lies at the shared one is left alone (a
// FIFO there would block the window for good as Qt opens it). Only the
// native format's user folder is moved, Qt's own use of it; the program's
// own settings name their file.
// Qt 6.4 and 6.8 alike keep that state in the shared "QtProject" settings, so this holds for every Qt it runs on.
void keepDialogStatePrivate()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/pulsoro"));
}

QSplitter *splitterOf(QFileDialog &dialog) { return dialog.findChild<QSplitter *>(QStringLiteral("splitter")); }

QHeaderView *headerOf(QFileDialog &dialog)
{
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    return tree ? tree->header() : nullptr;
}

// The two views of the folder, the list and the details.
QList<QAbstractItemView *> folderViews(QFileDialog &dialog)
{
    QList<QAbstractItemView *> views;
    for (const char *name : {"listView", "treeView"})
        if (auto *view = dialog.findChild<QAbstractItemView *>(QLatin1String(name)))
            views << view;
    return views;
}

} // namespace

QtFileDialog::QtFileDialog(FolderCheck *folderCheck)
    : ownFolderCheck_(folderCheck ? nullptr : std::make_unique<FolderCheck>()),
      folderCheck_(folderCheck ? *folderCheck : *ownFolderCheck_)
{}

QtFileDialog::~QtFileDialog()
{
    // Gone already when its parent was.
    if (dialog_) {
        keepDialogStatePrivate();
        delete dialog_;
    }
}

void QtFileDialog::build(QWidget *parent, const QString &folder)
{
    keepDialogStatePrivate();
    // Built in the folder of its first use: a dialog built elsewhere would
    // list that folder first.
    auto *dialog = new QFileDialog(parent, QString(), folder);
    // A desktop theme's native dialog may match the filter case-sensitively
    // and hide BEAT.WAV; Qt's own lists every case.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Not ExistingFile: a typed name that names nothing must come back to the
    // caller, which has its own message for it.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Return in the name completer's list accepts the dialog, yet Qt leaves
    // that list open, holding the pointer and keyboard grabs: a click then
    // goes to the hidden list and is lost. Whatever popup the dialog opened
    // closes with it.
    // Qt 6.4 leaves the list open; 6.8 closes it with the dialog itself.
    if (QVersionNumber::fromString(QLatin1String(qVersion())) < QVersionNumber(6, 8))
        QObject::connect(dialog, &QDialog::finished, dialog, [] { closePopups(); });
    builtView_ = dialog->viewMode();
    builtSidebar_ = dialog->sidebarUrls();
    builtHistory_ = dialog->history();
    if (QSplitter *splitter = splitterOf(*dialog))
        builtSplitter_ = splitter->saveState();
    if (QHeaderView *header = headerOf(*dialog))
        builtHeader_ = header->saveState();
    dialog_ = dialog;
}

std::optional<QString> QtFileDialog::showOpen(QWidget *parent, const OpenDialogOptions &options)
{
    // Empty: where a new dialog opens by itself, the working directory.
    QString folder = options.initDir.isEmpty() ? QDir::currentPath() : options.initDir;
    // The windows answer while the folder is looked at; a second showing
    // asked for meanwhile is not made.
    if (checkingFolder_)
        return std::nullopt;
    checkingFolder_ = true;
    const FolderCheck::Verdict verdict = folderCheck_.check(folder, bounds::kFolderAnswerMs);
    checkingFolder_ = false;
    if (verdict == FolderCheck::Verdict::Interrupted)
        return std::nullopt;
    if (verdict == FolderCheck::Verdict::Silent) {
        std::fprintf(stderr,
                     "pulsoro: the folder %s did not answer within %d ms; the dialog opens in the home folder\n",
                     QFile::encodeName(folder).constData(), bounds::kFolderAnswerMs);
        folder = QDir::homePath();
    }
    if (!dialog_ || dialog_->parentWidget() != parent) {
        if (dialog_) {
            keepDialogStatePrivate();
            delete dialog_;
        }
        build(parent, folder);
    }
    QFileDialog &dialog = *dialog_;

    // What the user may have changed at the last use goes back to how the
    // dialog was built: view, sidebar, recent folders, column and sidebar
    // widths, name, selection, scroll.
    dialog.setViewMode(static_cast<QFileDialog::ViewMode>(builtView_));
    dialog.setSidebarUrls(builtSidebar_);
    dialog.setHistory(builtHistory_);
    if (QSplitter *splitter = splitterOf(dialog))
        splitter->restoreState(builtSplitter_);
    if (QHeaderView *header = headerOf(dialog))
        header->restoreState(builtHeader_);
    dialog.setWindowTitle(options.dialogTitle);
    const QStringList filters = nameFilters(options.filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    // The default extension is added below, matching any letter case as the
    // filter does; Qt's own would add exactly "WAV".
    const QString suffix = bareSuffix(options.defaultExt);
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (name)
        name->clear();
    dialog.setDirectory(folder);
    for (QAbstractItemView *view : folderViews(dialog)) {
        if (view->selectionModel())
            view->selectionModel()->clear();
        view->scrollToTop();
    }
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    if (name)
        name->setFocus(Qt::OtherFocusReason);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return withDefaultExtension(files.first(), suffix);
}

// Qt sizes a message box by its text and buttons, and a short text leaves
// the window manager too narrow a title bar: openbox shows "Error !" over a
// 121 pixel box as "." beside its buttons. A window manager's title face is
// commonly bold and up to a third larger than the box's own, and its bar
// holds an icon and up to four buttons about twice the face's height wide.
// An empty row of that width makes the box wide enough for its whole title.
// For window managers that draw the title in their frame (openbox 3.6 on
// Debian 12 and 13); a wider box harms none.
static void widenForTitle(QMessageBox &box, const QString &title)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont face = box.font();
    face.setBold(true);
    if (face.pointSizeF() > 0)
        face.setPointSizeF(face.pointSizeF() * 4 / 3);
    else
        face.setPixelSize(face.pixelSize() * 4 / 3);
    const QFontMetrics metrics(face);
    const int width = metrics.horizontalAdvance(title) + 10 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void QtMessageBox::show(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    widenForTitle(box, title);
    box.exec();
}

void QtShell::openUrl(const QString &address) { QDesktopServices::openUrl(QUrl(address)); }

void QtWindowText::setWindowText(QWidget *window, const QString &text)
{
    // On X11 this sets the window's name without adding a frame.
    if (window)
        window->setWindowTitle(text);
}

QtProcess::QtProcess(std::function<void()> beforeExit) : beforeExit_(std::move(beforeExit)) {}

QtProcess::~QtProcess() = default;

void QtProcess::endProcess()
{
    // exit() only makes the loops return after the current pass, which may
    // still hand out input that was already queued; none of it may run a
    // handler once the program has decided to end.
    if (!inputBlocker_) {
        inputBlocker_ = std::make_unique<InputBlocker>();
        QCoreApplication::instance()->installEventFilter(inputBlocker_.get());
    }
    if (beforeExit_)
        beforeExit_();
    QCoreApplication::exit(0); // every running loop, modal ones included
}

} // namespace pulsoro
