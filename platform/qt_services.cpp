#include "platform/qt_services.h"

#include <memory>

#include <malloc.h>
#include <sys/vfs.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QPixmapCache>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QGridLayout> // the message box's layout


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

// Swallows user input on its way to any object.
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
        case QEvent::ToolTip:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

QtFileDialog::QtFileDialog() : writer_(std::make_unique<QThreadPool>())
{
    // One write at a time, in the order the dialogs closed.
    writer_->setMaxThreadCount(1);
}

QtFileDialog::~QtFileDialog()
{
    // A dialog its parent took along is gone already.
    while (!closing_.empty()) {
        if (QFileDialog *d = closing_.back())
            dispose(d);
        else
            closing_.pop_back();
    }
    waitForHistory();
}

void QtFileDialog::waitForHistory() { writer_->waitForDone(); }

namespace {

constexpr auto kQtSettings = "QtProject";

bool inMemory(const QString &folder)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    constexpr unsigned long kTmpfs = 0x01021994, kRamfs = 0x858458f6;
    return static_cast<unsigned long>(fs.f_type) == kTmpfs || static_cast<unsigned long>(fs.f_type) == kRamfs;
}

// A folder for the dialog's write on a file system in memory: the session's
// runtime folder, else /dev/shm. Empty when there is none; Qt then writes
// to the per-user file itself.
QString scratchFolder()
{
    for (const QString &base : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        if (base.isEmpty() || !QFileInfo(base).isDir() || !inMemory(base))
            continue;
        QTemporaryDir dir(base + QStringLiteral("/pulsoro-dialog-XXXXXX"));
        if (dir.isValid()) {
            dir.setAutoRemove(false);
            return dir.path();
        }
    }
    return QString();
}

// Carries the dialog's group from the scratch file into the per-user file
// and removes the scratch folder. The merge follows Qt's own rule for that
// file, under its lock: read what is there, change only the dialog's keys,
// replace the file. It is done on a copy in the scratch folder, so that no
// settings object of the GUI thread ever shares its lock with this thread.
void carryHistory(const QString &scratch, const QString &target)
{
    const QString written = scratch + u'/' + QLatin1String(kQtSettings) + QStringLiteral(".conf");
    const QString merged = scratch + QStringLiteral("/merged.conf");
    QSettings from(written, QSettings::IniFormat);
    from.beginGroup(QStringLiteral("FileDialog"));
    const QStringList keys = from.childKeys();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QLockFile lock(target + QStringLiteral(".lock"));
    // A per-user file that cannot be read is left as it is.
    if (!keys.isEmpty() && lock.lock() && (!QFileInfo::exists(target) || QFile::copy(target, merged))) {
        {
            QSettings to(merged, QSettings::IniFormat);
            to.beginGroup(QStringLiteral("FileDialog"));
            for (const QString &key : keys)
                to.setValue(key, from.value(key));
        }
        QFile in(merged);
        QSaveFile out(target);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
            out.write(in.readAll());
            out.commit();
        }
    }
    QDir(scratch).removeRecursively();
}

} // namespace

void QtFileDialog::dispose(QFileDialog *dialog)
{
    std::erase_if(closing_, [dialog](const QPointer<QFileDialog> &d) { return d == dialog || !d; });
    // Where Qt keeps the dialog's memory, and the folder it goes to now.
    if (historyFile_.isEmpty())
        historyFile_ = QSettings(QSettings::UserScope, QLatin1String(kQtSettings)).fileName();
    const QString target = historyFile_;
    const QString scratch = scratchFolder();
    if (!scratch.isEmpty())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch);
    delete dialog;
    if (!scratch.isEmpty()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QFileInfo(target).absolutePath());
        writer_->start([scratch, target] { carryHistory(scratch, target); });
    }
    // The icons of the dialog stay in the pixmap cache under keys no later
    // dialog asks for, and the freed heap stays with the process unless it
    // is handed back.
    QPixmapCache::clear();
    malloc_trim(0);
}

std::optional<QString> QtFileDialog::showOpen(QWidget *parent, const OpenDialogOptions &options)
{
    // Destroyed from the event loop, after the caller has started the
    // chosen file.
    auto *owned = new QFileDialog(parent, options.dialogTitle);
    const auto later = [this](QFileDialog *d) {
        closing_.push_back(d);
        QTimer::singleShot(0, d, [this, d] { dispose(d); });
    };
    const std::unique_ptr<QFileDialog, decltype(later)> guard(owned, later);
    QFileDialog &dialog = *owned;
    // A desktop theme's native dialog may match the filter case-sensitively
    // and hide BEAT.WAV; Qt's own lists every case.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Not ExistingFile: a typed name that names nothing must come back to the
    // caller, which has its own message for it.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = nameFilters(options.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    // The default extension is added below, matching any letter case as the
    // filter does; Qt's own would add exactly "WAV".
    const QString suffix = bareSuffix(options.defaultExt);
    // Empty: the dialog picks its own folder.
    if (!options.initDir.isEmpty())
        dialog.setDirectory(options.initDir);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    // flags 4 hides the read-only box; Qt's dialog has none to hide.
    dialog.setWindowModality(Qt::ApplicationModal);
    // Return in the name completer's list accepts the dialog, yet Qt leaves
    // that list open, holding the pointer and keyboard grabs, until the
    // dialog is destroyed: a click meanwhile goes to the hidden list and is
    // lost. Whatever popup the dialog opened closes with it.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [] { closePopups(); });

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

void QtMessageBox::show(QWidget *parent, const QString &text, const QString &title, [[maybe_unused]] int style)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    widenForTitle(box, title);
    box.exec();
}

void QtShell::openUrl([[maybe_unused]] QWidget *owner, const QString &address)
{
    QDesktopServices::openUrl(QUrl(address));
}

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
