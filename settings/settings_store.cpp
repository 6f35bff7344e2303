#include "settings/settings_store.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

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

// QSettings reports a failed write only as AccessError; find the reason from
// the file system so the user learns what to fix.
QString writeFailureReason(const QString &fileName)
{
    const QByteArray file = QFile::encodeName(fileName);
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    struct stat st {};
    if (::stat(file.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    if (::stat(folder.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    if (::access(folder.constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // An existing file we may not read or write is not replaced.
    if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), R_OK | W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct statvfs fs {};
    if (::statvfs(folder.constData(), &fs) == 0 && fs.f_bavail == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return QStringLiteral("the file could not be written");
}

} // namespace

QString readLastPath(ISettingsStore &store)
{
    return store.getSetting(kApp, kSection, kLastPathKey, QString());
}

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

struct QtSettingsStore::Impl {
    // One INI file per application, opened on first use.
    std::map<QString, std::unique_ptr<QSettings>> files;

    QSettings &file(const QString &app)
    {
        auto &slot = files[app];
        if (!slot) {
            // The same file QSettings(IniFormat, UserScope, app) would use, but
            // found now rather than from the folder QSettings fixed at its first use.
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            slot = std::make_unique<QSettings>(folder + u'/' + app + QStringLiteral(".ini"), QSettings::IniFormat);
        }
        return *slot;
    }
};

QtSettingsStore::QtSettingsStore() : impl_(std::make_unique<Impl>()) {}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::getSetting(const QString &app, const QString &section, const QString &key,
                                    const QString &defaultValue)
{
    const QVariant value = impl_->file(app).value(section + u'/' + key);
    if (!value.isValid())
        return defaultValue;
    // An unquoted comma in a hand-edited file makes QSettings read a list;
    // the text was meant as one.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void QtSettingsStore::saveSetting(const QString &app, const QString &section, const QString &key,
                                  const QString &value)
{
    impl_->file(app).setValue(section + u'/' + key, value);
}

bool QtSettingsStore::flush()
{
    bool ok = true;
    for (auto &[app, file] : impl_->files) {
        file->sync();
        // FormatError only says the old file could not be parsed; the values
        // were still written.
        if (file->status() == QSettings::AccessError) {
            std::fprintf(stderr, "pulsoro: could not save settings to %s: %s\n",
                         qPrintable(file->fileName()), qPrintable(writeFailureReason(file->fileName())));
            ok = false;
        }
    }
    return ok;
}

} // namespace pulsoro::settings
