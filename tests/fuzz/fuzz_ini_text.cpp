// Fuzzes the settings file's text: any file, any value. The input is the
// value (UTF-8), a zero byte, then the file. QSettings reads what was
// written: wherever a plain word put in the key's lines reads back, the
// value written there reads back too and every other key reads as it did,
// alone or with the second key written in the same pass; writing the value
// again changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "settings/ini_text.h"

using namespace pulsoro::settings;

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_ini_text: %s\n", what);
        std::abort();
    }
}

// Every key's text as QSettings reads it, a list's items joined.
std::map<QString, QString> readByQSettings(const QByteArray &file)
{
    static QTemporaryDir dir; // under TMPDIR, which run.sh gives each fuzzer
    static unsigned long count = 0;
    // A new name each time: QSettings keeps what it read per path.
    const QString path = dir.filePath(QString::number(++count) + QStringLiteral(".ini"));
    QFile f(path);
    check(f.open(QIODevice::WriteOnly) && f.write(file) == file.size(), "the file could not be written");
    f.close();
    std::map<QString, QString> values;
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys()) {
            if (key.isEmpty())
                continue;
            const QVariant value = settings.value(key);
            values[key] = !value.isValid()                           ? QStringLiteral("<invalid>")
                          : value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                     : value.toString();
        }
    }
    QFile::remove(path);
    return values;
}

// Whether each plain word reads back where it was put; not when the file's
// own lines hide the key's.
bool readsPlainly(const std::map<QString, QString> &values, const std::map<QString, QString> &words)
{
    for (const auto &[key, word] : words) {
        const auto found = values.find(key);
        if (found == values.end() || found->second != word)
            return false;
    }
    return true;
}

// `written` holds the same keys as `plain`, LastPath with `value`, and
// every other key as it was; but for a key that took the plain word into
// its value (a quote another line left open, a line it continued), in which
// the value stands as it would in any.
bool readsAsPlainWith(const std::map<QString, QString> &written, const std::map<QString, QString> &plain,
                      const QString &value)
{
    if (written.size() != plain.size())
        return false;
    for (auto w = written.begin(), p = plain.begin(); w != written.end(); ++w, ++p) {
        const bool ours = p->first == QLatin1String("FoundURL/LastPath");
        if (w->first != p->first || (ours && w->second != value) ||
            (!ours && !p->second.contains(QLatin1String("plain")) && w->second != p->second))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    if (split < 0)
        return 0;
    const QString value = QString::fromUtf8(input.first(split));
    const QByteArray file = input.sliced(split + 1);

    const QByteArray once = withIniValues(file, "FoundURL", {{"LastPath", iniValueForm(value)}});
    check(withIniValues(once, "FoundURL", {{"LastPath", iniValueForm(value)}}) == once,
          "writing it again changed the file");
    std::map<QString, QString> plain = readByQSettings(withIniValues(file, "FoundURL", {{"LastPath", "plain"}}));
    if (readsPlainly(plain, {{"FoundURL/LastPath", "plain"}}))
        check(readsAsPlainWith(readByQSettings(once), plain, value),
              "the value written does not read back, or changed another key");

    const QByteArray both =
        withIniValues(file, "FoundURL", {{"LastPath", iniValueForm(value)}, {"BUBB", iniValueForm("False")}});
    plain = readByQSettings(withIniValues(file, "FoundURL", {{"LastPath", "plain"}, {"BUBB", "False"}}));
    if (readsPlainly(plain, {{"FoundURL/LastPath", "plain"}, {"FoundURL/BUBB", "False"}}))
        check(readsAsPlainWith(readByQSettings(both), plain, value), "with the second key, a value does not read back");
    return 0;
}
