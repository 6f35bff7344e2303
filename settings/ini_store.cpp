#include "settings/ini_store.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include "settings/ini_text.h"

namespace pulsoro::settings {

struct IniSettingsStore::File {
    QString path;
    // As read at start; none without a file or when it was refused: then
    // every value is its default.
    std::unique_ptr<QSettings> settings;
    struct Change {
        QString section, key, value;
    };
    std::vector<Change> changes; // written at the flush
};

namespace {

// Far more than two values and another program's sections need; a larger
// file is not read into memory.
constexpr off_t kMaxFileSize = 16 << 20;

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void say(const char *what, const QString &path, const QString &why)
{
    std::fprintf(stderr, "pulsoro: could not %s settings %s %s: %s\n", what, what[0] == 'r' ? "from" : "to",
                 qPrintable(path), qPrintable(why));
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

// Why a file of this mode behind this name is not read or written.
QString notRegular(mode_t mode, const QByteArray &name)
{
    if (S_ISDIR(mode))
        return errorText(EISDIR);
    const char *kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    const QByteArray target = linkTarget(name);
    if (target.isEmpty())
        return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
    return QStringLiteral("it links to %1 (%2), not a regular file")
        .arg(QLatin1String(kind), QFile::decodeName(target));
}

// The file the name leads to, open for reading, when it is a regular file
// of a sane size; its stat in `st`. Only such a file is opened: opening a
// FIFO waits for a writer, a device can have effects of its own. -1 with
// `why` when it is refused, -1 alone when there is none.
int openSettingsFile(const QByteArray &name, struct stat &st, QString &why)
{
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            why = errorText(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = notRegular(st.st_mode, name);
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = errorText(errno);
        return -1;
    }
    // What was opened may not be what was looked at a moment before.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = notRegular(st.st_mode, name);
    else if (st.st_size > kMaxFileSize)
        why = QStringLiteral("it is %1 bytes long, more than the %2 MiB a settings file may hold")
                  .arg(qint64(st.st_size))
                  .arg(kMaxFileSize >> 20);
    if (why.isEmpty())
        return fd;
    ::close(fd);
    return -1;
}

// The bytes of an open settings file; `why` when they cannot be read or
// have grown past the bound since it was opened.
void readAll(int fd, QByteArray &bytes, QString &why)
{
    char chunk[64 * 1024];
    for (ssize_t n = 1; n != 0 && why.isEmpty();) {
        n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, n);
        else if (n < 0 && errno != EINTR)
            why = errorText(errno);
        if (bytes.size() > kMaxFileSize)
            why = QStringLiteral("it grew past %1 MiB while it was read").arg(kMaxFileSize >> 20);
    }
}

// A value as the program takes it: a list's items joined, as they were
// written; nothing for a missing or invalid value.
std::optional<QString> textAt(const QSettings &settings, const QString &section, const QString &key)
{
    const QVariant value = settings.value(section + u'/' + key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.first(slash);
}

// The file at the end of the name's links: the name itself when it is no
// link, a name that does not exist yet when the last link dangles. Nothing,
// with errno, when the links cannot be followed. As many links as Linux
// follows in one lookup (40; glibc's sysconf names no limit).
std::optional<QByteArray> finalTarget(QByteArray name)
{
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            return errno == ENOENT ? std::optional(name) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return name;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = links == 40 ? -1 : ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n == target.size()) {
            errno = links == 40 ? ELOOP : n < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        target.truncate(n);
        name = target.startsWith('/') ? target : folderOf(name) + '/' + target;
    }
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

// Puts `bytes` in place of the file, whole or not at all: a new file beside
// it, written, on the disk and renamed over it. The new file keeps the old
// one's mode, owner and group (`old`, when there is one); where it cannot,
// nothing is written, so that no one is locked out of their own file.
std::optional<QString> replaceFile(const QByteArray &target, const QByteArray &bytes, const struct stat *old)
{
    QSaveFile out(QFile::decodeName(target));
    if (!out.open(QIODevice::WriteOnly)) {
        // For an existing file it may not write QSaveFile names no cause.
        if (::access(target.constData(), W_OK) != 0 && errno != ENOENT)
            return errorText(errno);
        return out.errorString();
    }
    const int fd = int(out.handle());
    struct stat made {};
    if (old && (::fstat(fd, &made) != 0 || made.st_uid != old->st_uid || made.st_gid != old->st_gid)) {
        // A new owner can cost the file its set-ID bits; the mode is set again.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0 || ::fchmod(fd, old->st_mode & 07777) != 0) {
            const int err = errno;
            out.cancelWriting();
            const QFileInfo info(QFile::decodeName(target));
            const QString owner = info.owner().isEmpty() ? QString::number(old->st_uid) : info.owner();
            const QString group = info.group().isEmpty() ? QString::number(old->st_gid) : info.group();
            return QStringLiteral("its owner and group (%1:%2) cannot be kept: %3").arg(owner, group, errorText(err));
        }
    }
    // Written to its descriptor, each write's result seen: on a full disk
    // QSaveFile::write() takes part of the bytes without an error, and
    // commit() then renames the cut file into place (Qt 6.4 and 6.8).
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            return errorText(n == 0 ? EIO : errno);
    }
    // commit() syncs too, but ignores what the sync says.
    if (::fsync(fd) != 0 && errno != EINVAL)
        return errorText(errno);
    if (!out.commit())
        return out.errorString();
    return std::nullopt;
}

QByteArray homeFromUserDatabase()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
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
        struct stat st {};
        QString why;
        const int fd = openSettingsFile(QFile::encodeName(slot->path), st, why);
        if (fd >= 0) {
            ::close(fd);
            // Reads only: QSettings takes its lock and writes when it has a change.
            slot->settings = std::make_unique<QSettings>(slot->path, QSettings::IniFormat);
        } else if (!why.isEmpty()) {
            say("read", slot->path, why);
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
    if (!f || !f->settings)
        return defaultValue;
    return textAt(*f->settings, section, key).value_or(defaultValue);
}

void IniSettingsStore::saveSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    File *f = file(app);
    if (!f)
        return;
    for (auto &change : f->changes) {
        if (change.section == section && change.key == key) {
            change.value = value;
            return;
        }
    }
    f->changes.push_back({section, key, value});
}

bool IniSettingsStore::save(File &f)
{
    if (f.changes.empty())
        return true;
    const QByteArray name = QFile::encodeName(f.path);
    // Missing folders are made for our own name only, not where a link points.
    if (!makeFolders(folderOf(name))) {
        say("save", f.path, errorText(errno));
        return false;
    }
    const std::optional<QByteArray> target = finalTarget(name);
    if (!target) {
        say("save", f.path, errorText(errno));
        return false;
    }
    // Read again: others may have written to it since the start.
    struct stat st {};
    QString why;
    const int fd = openSettingsFile(name, st, why);
    QByteArray now;
    if (fd >= 0) {
        readAll(fd, now, why);
        ::close(fd);
    }
    if (!why.isEmpty()) {
        say("save", f.path, why);
        return false;
    }
    const std::unique_ptr<QSettings> current =
        fd >= 0 ? std::make_unique<QSettings>(QFile::decodeName(*target), QSettings::IniFormat) : nullptr;
    // Per section, the keys whose value changes; a value the file holds
    // already keeps its lines as they are.
    std::map<QString, std::vector<IniEdit>> edits;
    for (const auto &change : f.changes)
        if (!current || textAt(*current, change.section, change.key) != change.value)
            edits[change.section].push_back({change.key.toUtf8(), iniValueForm(change.value)}); // plain words
    QByteArray next = now;
    for (const auto &[section, keys] : edits)
        next = withIniValues(next, section.toUtf8(), keys);
    if (now != next) {
        if (const std::optional<QString> failed = replaceFile(*target, next, fd >= 0 ? &st : nullptr)) {
            say("save", f.path, *failed);
            return false;
        }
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
