#include "settings/ini_store.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "settings/ini_text.h"

namespace pulsoro::settings {

struct IniSettingsStore::File {
    QString path;
    // False when the file was refused at start: then every value is its default.
    bool readable = false;
    QByteArray text; // as read at start
    struct Change {
        QString section, key, value;
    };
    std::vector<Change> changes; // written at the flush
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

// The bytes of the file the name leads to; nothing in `bytes` when there is
// none. Only a regular file is opened: opening a FIFO waits for a writer, a
// device can have effects of its own. False, with `why`, when it cannot be read.
bool readRegularFile(const QByteArray &name, std::optional<QByteArray> &bytes, QString &why)
{
    bytes.reset();
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        why = errorText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = notRegular(st.st_mode, linkTarget(name));
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = errorText(errno);
        return false;
    }
    // What was opened may not be what was looked at a moment before.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = notRegular(st.st_mode, linkTarget(name));
        ::close(fd);
        return false;
    }
    QByteArray data;
    char chunk[64 * 1024];
    int err = 0;
    for (ssize_t n = 1; n != 0;) {
        n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            data.append(chunk, n);
        else if (n < 0 && errno != EINTR) {
            err = errno;
            break;
        }
    }
    ::close(fd);
    if (err != 0) {
        why = errorText(err);
        return false;
    }
    bytes = std::move(data);
    return true;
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
// with errno, when the links cannot be followed.
std::optional<QByteArray> finalTarget(QByteArray name)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            return errno == ENOENT ? std::optional(name) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return name;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return std::nullopt;
        if (n == target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.truncate(n);
        name = target.startsWith('/') ? target : folderOf(name) + '/' + target;
    }
    errno = ELOOP;
    return std::nullopt;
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
// it, written, on the disk and renamed over it; its mode stays.
std::optional<QString> replaceFile(const QByteArray &target, const QByteArray &bytes)
{
    QSaveFile out(QFile::decodeName(target));
    if (!out.open(QIODevice::WriteOnly)) {
        // For an existing file it may not write QSaveFile names no cause.
        if (::access(target.constData(), W_OK) != 0 && errno != ENOENT)
            return errorText(errno);
        return out.errorString();
    }
    // Written to its descriptor, each write's result seen: on a full disk
    // QSaveFile::write() takes part of the bytes without an error, and
    // commit() then renames the cut file into place (Qt 6.4 and 6.8).
    const int fd = int(out.handle());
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
        std::optional<QByteArray> bytes;
        QString why;
        slot->readable = readRegularFile(QFile::encodeName(slot->path), bytes, why);
        if (slot->readable)
            slot->text = bytes.value_or(QByteArray());
        else
            say("read", slot->path, why);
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
    if (!f || !f->readable)
        return defaultValue;
    const std::optional<IniValue> value = findIniValue(f->text, section, key);
    return value ? value->text : defaultValue;
}

void IniSettingsStore::saveSetting(const QString &app, const QString &section, const QString &key,
                                   const QString &value)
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
    std::optional<QByteArray> now;
    QString why;
    if (!readRegularFile(name, now, why)) {
        say("save", f.path, why);
        return false;
    }
    QByteArray next = now.value_or(QByteArray());
    for (const auto &change : f.changes) {
        // A value saved as it was read keeps its bytes, also those that no
        // text holds (a folder name that is not UTF-8).
        const std::optional<IniValue> atStart =
            f.readable ? findIniValue(f.text, change.section, change.key) : std::nullopt;
        const QByteArray stored =
            atStart && atStart->text == change.value ? atStart->stored : iniStoredForm(change.value);
        next = withIniValue(next, change.section, change.key, stored);
    }
    if (now != next) {
        if (const std::optional<QString> failed = replaceFile(*target, next)) {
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
