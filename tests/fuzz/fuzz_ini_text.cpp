// Fuzzes the settings file's text: any file, any value. The input is the
// value (UTF-8), a zero byte, then the file. A value written reads back as
// written; writing it again changes nothing; another key written after it
// leaves it as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QString>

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

bool holds(const QByteArray &file, const char *key, const QString &text)
{
    const std::optional<IniValue> value = findIniValue(file, "FoundURL", key);
    return value && value->text == text;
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

    findIniValue(file, "FoundURL", "LastPath");
    const QByteArray once = withIniValue(file, "FoundURL", "LastPath", iniStoredForm(value));
    check(holds(once, "LastPath", value), "the value written does not read back");
    check(withIniValue(once, "FoundURL", "LastPath", iniStoredForm(value)) == once, "writing it again changed the file");
    const QByteArray both = withIniValue(once, "FoundURL", "BUBB", iniStoredForm("False"));
    check(holds(both, "BUBB", "False"), "the second key does not read back");
    check(holds(both, "LastPath", value), "the second key changed the first");
    return 0;
}
