// Fuzzes fileExists inside a sandbox folder of our own: entries of every
// kind (files, folders, hidden, links to nothing, link loops, names with
// wildcards, blanks and bytes that are not UTF-8). The input is the path, as
// UTF-8 or as raw UTF-16. Paths that climb out of the sandbox are skipped.
// A wildcard search of the sandbox itself is checked against a plain
// recursive matcher over the sandbox's entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "wave/play_wave.h"

namespace {

std::vector<std::string> entries; // of the sandbox, without "." and ".."

void touch(const std::string &name)
{
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// In the folder the fuzzer runs in, not at start-up: with -jobs the parent
// only starts the workers, and its log files go to its working directory.
void makeSandbox()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/pulsoro-fuzz-fe.XXXXXX";
    const char *dir = ::mkdtemp(tmpl.data());
    if (!dir || ::chdir(dir) != 0) {
        std::perror("sandbox");
        std::abort();
    }
    for (const char *f : {"a.wav", "B.WAV", ".hidden", "no_dot", "two.dots.wav", "sp ace.wav", "q'uote\".wav",
                          "star*.wav", "what?", "\xc3\xa9t\xc3\xa9.wav", "\xff\xfe.wav", "x alias y.wav"})
        touch(f);
    ::mkdir("folder.wav", 0755);
    ::mkdir("sub", 0755);
    touch("sub/inner.wav");
    ::symlink("nothing-there.wav", "dangling.wav");
    ::symlink("loop2.wav", "loop1.wav");
    ::symlink("loop1.wav", "loop2.wav");
    ::symlink("a.wav", "link.wav");
    ::symlink("nothing", "deadlink");
    DIR *d = ::opendir(".");
    while (const dirent *e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != "..")
            entries.emplace_back(n);
    }
    ::closedir(d);
}

std::size_t step(std::string_view s, std::size_t i)
{
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// '*' any run, '?' one UTF-8 character, the rest itself; a table over
// (pattern position, name position), so it cannot blow up.
bool matches(std::string_view p, std::string_view n)
{
    const std::size_t P = p.size(), N = n.size();
    std::vector<std::vector<char>> at(P + 1, std::vector<char>(N + 1, 0)); // at[i][j]: p[i..] matches n[j..]
    at[P][N] = 1;
    for (std::size_t i = P; i-- > 0;) {
        for (std::size_t j = N + 1; j-- > 0;) {
            bool m = false;
            if (p[i] == '*')
                m = at[i + 1][j] || (j < N && at[i][step(n, j)]);
            else if (j < N && p[i] == '?')
                m = at[i + 1][step(n, j)];
            else if (j < N)
                m = p[i] == n[j] && at[i + 1][j + 1];
            at[i][j] = m;
        }
    }
    return at[0][0];
}

bool climbsOut(const QByteArray &name) { return name.startsWith('/') || name.startsWith('\\') || name.contains(".."); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool ready = (makeSandbox(), true);
    (void)ready;
    if (size == 0 || size > 512)
        return 0;
    const QString path =
        (data[0] & 1) ? QString::fromUtf16(reinterpret_cast<const char16_t *>(data + 1), qsizetype((size - 1) / 2))
                      : QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray name = QFile::encodeName(path);
    if (climbsOut(name))
        return 0;

    const QString copy = path;
    const bool found = pulsoro::fileExists(path);
    if (path != copy)
        std::abort();
    if (found != pulsoro::fileExists(path))
        std::abort(); // the sandbox does not change, nor may the answer

    // A pattern over the sandbox itself: no dot (else it is a size query),
    // no slash, no NUL, with a wildcard.
    if (!path.isEmpty() && !name.contains('.') && !name.contains('/') && !name.contains('\0') &&
        (name.contains('*') || name.contains('?'))) {
        const std::string_view pattern(name.constData(), std::size_t(name.size()));
        bool expected = false;
        for (const std::string &e : entries)
            expected = expected || matches(pattern, e);
        if (found != expected) {
            std::fprintf(stderr, "fuzz_file_exists: pattern \"%s\": found %d, expected %d\n", name.constData(),
                         int(found), int(expected));
            std::abort();
        }
    }
    return 0;
}
