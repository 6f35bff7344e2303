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
#include <QRandomGenerator>

namespace pulsoro::settings {

namespace {

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.first(slash);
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

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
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
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QFile::decodeName(xdg);
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        home = homeFromUserDatabase();
    if (home.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(QFile::decodeName(home)) + QStringLiteral("/.config");
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

void IniFile::load()
{
    const QByteArray name = QFile::encodeName(path_);
    auto fail = [&](const QString &why) {
        unreadable_ = why;
        std::fprintf(stderr, "pulsoro: could not read settings from %s: %s\n", qPrintable(path_), qPrintable(why));
    };
    // Look before opening: opening a device can have effects of its own.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT) // a missing file is the first run
            fail(errorText(errno));
        return;
    }
    if (!S_ISREG(st.st_mode))
        return fail(notRegular(st.st_mode, linkTarget(name)));
    // Whatever was put there since cannot block the read, and is looked at
    // again through the open file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            fail(errorText(errno));
        return;
    }
    QByteArray bytes;
    if (::fstat(fd, &st) != 0) {
        fail(errorText(errno));
    } else if (!S_ISREG(st.st_mode)) {
        fail(notRegular(st.st_mode, linkTarget(name)));
    } else {
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                fail(errorText(errno));
                break;
            }
            if (n == 0)
                break;
            bytes.append(chunk, n);
        }
    }
    ::close(fd);
    if (unreadable_.isEmpty())
        document_ = IniDocument::parse(bytes);
}

void IniFile::setValue(const QString &key, const QString &text)
{
    document_.setValue(key, text);
    changed_ = true;
}

bool IniFile::save()
{
    if (!changed_)
        return true;
    auto fail = [&](const QString &why) {
        std::fprintf(stderr, "pulsoro: could not save settings to %s: %s\n", qPrintable(path_), qPrintable(why));
        return false;
    };
    if (!unreadable_.isEmpty())
        return fail(unreadable_);

    // A link (say into a folder of dotfiles) stays a link; the file it
    // names is written.
    const QByteArray name = QFile::encodeName(path_);
    QByteArray target = name;
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.constData(), &st) != 0) {
            if (errno != ENOENT)
                return fail(errorText(errno));
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == 40)
            return fail(errorText(ELOOP));
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(target.constData(), link.data(), link.size());
        if (n < 0)
            return fail(errorText(errno));
        QByteArray next(link.data(), n);
        target = next.startsWith('/') ? next : folderOf(target) + '/' + next;
    }
    const QByteArray shownTarget = target == name ? QByteArray() : target;
    if (exists && !S_ISREG(st.st_mode))
        return fail(notRegular(st.st_mode, shownTarget));
    // A file the user made read-only stays as it is.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return fail(errorText(errno));
    // Missing folders are made for our own name only, not where a link points.
    if (!exists && target == name && !makeFolders(folderOf(target)))
        return fail(errorText(errno));

    // Written beside the file and renamed over it, so that a full disk or
    // a crash leaves the old file whole.
    QByteArray temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errorText(errno));
    }
    if (fd < 0)
        return fail(errorText(EEXIST));
    auto discard = [&](const QString &why) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return fail(why);
    };
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0)
        return discard(errorText(errno));
    if (!writeAll(fd, document_.toText()))
        return discard(errorText(errno));
    if (::fsync(fd) != 0 && errno != EINVAL)
        return discard(errorText(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return discard(errorText(errno));
    // Something other than a regular file put there meanwhile is not
    // replaced either.
    struct stat now {};
    if (::lstat(target.constData(), &now) != 0) {
        if (errno != ENOENT)
            return discard(errorText(errno));
    } else if (S_ISLNK(now.st_mode)) {
        return discard(QStringLiteral("it was replaced by a link while it was written"));
    } else if (!S_ISREG(now.st_mode)) {
        return discard(notRegular(now.st_mode, shownTarget));
    }
    if (::rename(temp.constData(), target.constData()) != 0)
        return discard(errorText(errno));
    changed_ = false;
    return true;
}

IniSettingsStore::IniSettingsStore() = default;

IniSettingsStore::~IniSettingsStore() = default;

IniFile *IniSettingsStore::file(const QString &app)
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
        slot = std::make_unique<IniFile>(*folder + u'/' + app + QStringLiteral(".ini"));
        slot->load();
    }
    return slot.get();
}

QString IniSettingsStore::fileName(const QString &app)
{
    IniFile *f = file(app);
    return f ? f->path() : QString();
}

QString IniSettingsStore::getSetting(const QString &app, const QString &section, const QString &key,
                                     const QString &defaultValue)
{
    IniFile *f = file(app);
    return f ? f->value(section + u'/' + key).value_or(defaultValue) : defaultValue;
}

void IniSettingsStore::saveSetting(const QString &app, const QString &section, const QString &key,
                                   const QString &value)
{
    if (IniFile *f = file(app))
        f->setValue(section + u'/' + key, value);
}

bool IniSettingsStore::flush()
{
    bool ok = !noHome_; // said so when it was found
    for (auto &[app, f] : files_)
        ok = f->save() && ok;
    return ok;
}

} // namespace pulsoro::settings
