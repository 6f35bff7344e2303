#include "wave/play_wave.h"

#include <memory>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>

namespace pulsoro {

namespace {

// The bytes the file system knows the path by. A NUL inside would silently
// cut the name short, so such a path names nothing.
bool nativeName(const QString &path, QByteArray &out)
{
    out = QFile::encodeName(path);
    return !out.isEmpty() && !out.contains('\0');
}

// The size query follows links: a link to nothing has no size.
bool sizeQuery(const QString &path)
{
    QByteArray name;
    struct stat st {};
    return nativeName(path, name) && ::stat(name.constData(), &st) == 0;
}

// Steps over one UTF-8 character, so that '?' stands for a character, not a byte.
std::size_t nextChar(std::string_view s, std::size_t i)
{
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// Directory-search matching: '*' is any run of characters, '?' one character,
// everything else stands for itself, letter case included (names on Linux
// differ by case). No escapes, no brackets, and a leading period is nothing
// special, so '*' finds hidden entries too.
bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    constexpr auto none = std::string_view::npos;
    std::size_t p = 0, n = 0, starP = none, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = nextChar(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != none) {
            p = starP + 1;
            n = starN = nextChar(name, starN);
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

struct DirCloser {
    void operator()(DIR *d) const { ::closedir(d); }
};

// Finds entries, not targets: hidden entries, folders and links (also links
// to nothing) all count as found.
bool directorySearch(const QString &path)
{
    QByteArray name;
    if (!nativeName(path, name))
        return false;
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray last = name.mid(slash + 1);
    if (!last.contains('*') && !last.contains('?')) {
        struct stat st {};
        return ::lstat(name.constData(), &st) == 0;
    }

    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
    if (!dir)
        return false;
    const std::string_view pattern(last.constData(), static_cast<std::size_t>(last.size()));
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        if (wildcardMatch(pattern, entryName))
            return true;
    }
    return false;
}

} // namespace

bool fileExists(QString path)
{
    if (path.isEmpty())
        return false;

    if (path.contains(u'.')) {
        // Only one trailing separator is dropped; a second one stays part of
        // the name.
        if (path.endsWith(u'\\') || path.endsWith(u'/'))
            path.chop(1);
        return sizeQuery(path);
    }
    return directorySearch(path);
}

} // namespace pulsoro
