#include "settings/settings_store.h"

#include <cmath>

#include <QLocale>

namespace pulsoro::settings {

namespace {

const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

// "True" and "False" in any letter case; a number reads as nonzero-is-true.
// Anything else cannot be read and leaves bubble help at its default.
bool parseBubbleHelp(const QString &text, bool defaultValue)
{
    const QString t = text.trimmed();
    if (t.compare(kTrue, Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(kFalse, Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = QLocale::c().toDouble(t, &ok);
    if (ok && std::isfinite(number))
        return number != 0.0;
    return defaultValue;
}

} // namespace

QString readLastPath(ISettingsStore &store) { return store.getSetting(kApp, kSection, kLastPathKey, QString()); }

bool readBubbleHelp(ISettingsStore &store)
{
    return parseBubbleHelp(store.getSetting(kApp, kSection, kBubbleHelpKey, kTrue), true);
}

void writeLastPath(ISettingsStore &store, const QString &lastPath)
{
    store.saveSetting(kApp, kSection, kLastPathKey, lastPath);
}

void writeBubbleHelp(ISettingsStore &store, bool on)
{
    store.saveSetting(kApp, kSection, kBubbleHelpKey, on ? kTrue : kFalse);
}

} // namespace pulsoro::settings
