#include "settings/ini_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace pulsoro::settings {

struct IniSettingsStore::File {
    QString path;
    // Null when the file was refused at start: then every value is its default.
    std::unique_ptr<QSettings> reader;
    // Handed to QSettings only at the flush, after the file was looked at
    // again: a QSettings with changes writes them when it is destroyed.
    std::vector<std::pair<QString, QString>> changes;
};

namespace {

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void say(const char *what, const QString &path, const QString &why)
{
    std::fprintf(stderr, "pulsoro: could not %s settings %s %s: %s\n", what,
                 what[0] == 'r' ? "from" : "to", qPrintable(path), qPrintable(why));
}

// Why a file of this mode is not read or written. `target` is where a link
// led, or empty when the name itself is the file.
QString notRegular(mode_t mode, const QByteArray &target)
{
    if (S_ISDIR(mode))
        return errorText(EISDIR);
    const char *kind = S_ISFIFO(mode)  ? "a FIFO"
                       : S_ISCHR(mode) ? "a character device"
                       : S_ISBLK(mode) ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    if (target.isEmpty())
        return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
    return QStringLiteral("it links to %1 (%2), not a regular file")
        .arg(QLatin1String(kind), QFile::decodeName(target));
}

// Where the name leads when it is a link; empty when it is none.
QByteArray linkTarget(const QByteArray &name)
{
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    char *real = ::realpath(name.constData(), nullptr);
    QByteArray target = real ? QByteArray(real) : name;
    std::free(real);
    return target;
}

// Why QSettings must not open the path: it cannot be looked at, or it is
// no regular file (opening a FIFO waits for a writer, a device can have
// effects of its own). Nothing when it is one, or missing.
std::optional<QString> refusal(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return errorText(errno);
    }
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode, linkTarget(name));
    return std::nullopt;
}

// The file QSaveFile replaces: the end of the path's links.
QString finalTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

using Identity = std::tuple<dev_t, ino_t, time_t, long, off_t>;

std::optional<Identity> identity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.first(slash);
}

// mkdir -p; errno says why when it fails.
bool makeFolders(const QByteArray &folder)
{
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const QByteArray parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent))
        return false;
    return ::mkdir(folder.constData(), 0777) == 0 || errno == EEXIST;
}

// Makes a file beside `name`, fills it with `bytes` bytes and removes it
// again; errno says why when that fails.
bool tryFileBeside(const QByteArray &name, qint64 bytes)
{
    QByteArray temp = name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    static const QByteArray chunk(64 * 1024, '\n');
    int err = 0;
    for (qint64 left = bytes; err == 0 && left > 0;) {
        const ssize_t n = ::write(fd, chunk.constData(), size_t(std::min<qint64>(left, chunk.size())));
        if (n > 0)
            left -= n;
        else if (n == 0)
            err = EIO;
        else if (errno != EINTR)
            err = errno;
    }
    // Some file systems find a full disk only here.
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    ::unlink(temp.constData());
    errno = err;
    return err == 0;
}

// Takes the steps of QSettings' write that can fail, on the same folders:
// make our folder, open the old file for writing, make the lock file beside
// the name and the new file beside the file the name leads to, and fill that
// with `bytes` bytes. Gives the error of the first step that fails.
std::optional<QString> whyNotWritable(const QString &path, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray target = QFile::encodeName(finalTarget(path));
    struct stat st {};
    // Missing folders are made for our own name only, not where a link points.
    if (!makeFolders(folderOf(name)))
        return errorText(errno);
    if (target != name) {
        if (::stat(folderOf(target).constData(), &st) != 0)
            return errorText(errno);
        if (!S_ISDIR(st.st_mode))
            return errorText(ENOTDIR);
    }
    if (::stat(target.constData(), &st) == 0) {
        const int fd = ::open(target.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errorText(errno);
        ::close(fd);
    }
    if (target != name && !tryFileBeside(name, 0))
        return errorText(errno);
    if (!tryFileBeside(target, bytes))
        return errorText(errno);
    return std::nullopt;
}

QString whyNotRead(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    ::close(fd);
    return QStringLiteral("the file could not be read");
}

QByteArray homeFromUserDatabase()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found || !entry.pw_dir)
        return {};
    return QByteArray(entry.pw_dir);
}

} // namespace

std::optional<QString> userConfigFolder()
{
    // A relative folder would be wherever the program was started from.
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (xdg.startsWith('/'))
        return QDir::cleanPath(QFile::decodeName(xdg));
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/'))
        home = homeFromUserDatabase();
    if (!home.startsWith('/'))
        return std::nullopt;
    return QDir::cleanPath(QFile::decodeName(home)) + QStringLiteral("/.config");
}

IniSettingsStore::IniSettingsStore() = default;

IniSettingsStore::~IniSettingsStore() = default;

IniSettingsStore::File *IniSettingsStore::file(const QString &app)
{
    if (noHome_)
        return nullptr;
    auto &slot = files_[app];
    if (!slot) {
        // Found now rather than fixed at start, like the rest of the store.
        const std::optional<QString> folder = userConfigFolder();
        if (!folder) {
            noHome_ = true;
            files_.erase(app);
            std::fprintf(stderr, "pulsoro: settings are neither read nor saved: HOME and XDG_CONFIG_HOME are "
                                 "unset and the user database names no home folder\n");
            return nullptr;
        }
        slot = std::make_unique<File>();
        slot->path = *folder + u'/' + app + QStringLiteral(".ini");
        if (const std::optional<QString> why = refusal(slot->path)) {
            say("read", slot->path, *why);
        } else {
            slot->reader = std::make_unique<QSettings>(slot->path, QSettings::IniFormat);
            // A file that does not parse is no error: what can be read is used.
            if (slot->reader->status() == QSettings::AccessError)
                say("read", slot->path, whyNotRead(slot->path));
        }
    }
    return slot.get();
}

QString IniSettingsStore::fileName(const QString &app)
{
    File *f = file(app);
    return f ? f->path : QString();
}

QString IniSettingsStore::getSetting(const QString &app, const QString &section, const QString &key,
                                     const QString &defaultValue)
{
    File *f = file(app);
    if (!f || !f->reader)
        return defaultValue;
    const QVariant value = f->reader->value(section + u'/' + key);
    if (!value.isValid())
        return defaultValue;
    // An unquoted comma in a hand-edited file makes QSettings read a list;
    // the text was meant as one.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void IniSettingsStore::saveSetting(const QString &app, const QString &section, const QString &key,
                                   const QString &value)
{
    File *f = file(app);
    if (!f)
        return;
    const QString address = section + u'/' + key;
    for (auto &change : f->changes) {
        if (change.first == address) {
            change.second = value;
            return;
        }
    }
    f->changes.emplace_back(address, value);
}

bool IniSettingsStore::save(File &f)
{
    if (f.changes.empty())
        return true;
    // Looked at again: what is there now may not be what was read at start.
    if (const std::optional<QString> why = refusal(f.path)) {
        say("save", f.path, *why);
        return false;
    }
    const QString target = finalTarget(f.path);
    const std::optional<Identity> before = identity(target);
    // Room for the new file, with some to spare for what QSettings writes
    // differently from a hand-written file and for escapes.
    const qint64 old = before ? qint64(std::get<4>(*before)) : 0;
    qint64 bytes = old + old / 8 + 512;
    for (const auto &[key, value] : f.changes)
        bytes += key.toUtf8().size() + 6 * value.size() + 2;
    // Looked for first: Qt 6.4's QSettings misses a write error of its last
    // flush, and then puts the cut-off file in place of the old one.
    if (const std::optional<QString> why = whyNotWritable(f.path, bytes)) {
        say("save", f.path, *why);
        return false;
    }
    QSettings::Status status = QSettings::NoError;
    {
        // Reads what others wrote since (when the file changed) and merges it.
        QSettings writer(f.path, QSettings::IniFormat);
        for (const auto &[key, value] : f.changes)
            writer.setValue(key, value);
        writer.sync();
        status = writer.status();
    }
    // A section that does not parse sets FormatError, and that hides an
    // AccessError of the write; a written file is a new one, renamed over
    // the old.
    const bool written = status == QSettings::NoError
                         || (status == QSettings::FormatError && identity(target) != before);
    if (!written) {
        // Something changed since the look before; the steps say what.
        say("save", f.path, whyNotWritable(f.path, bytes).value_or(QStringLiteral("the file could not be written")));
        return false;
    }
    f.changes.clear();
    return true;
}

bool IniSettingsStore::flush()
{
    bool ok = !noHome_; // said so when it was found
    for (auto &[app, f] : files_)
        ok = save(*f) && ok;
    return ok;
}

} // namespace pulsoro::settings
