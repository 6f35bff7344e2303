// The text of an INI file that other programs share with us: one value
// found, one value's line changed, every other byte left as it was. Lines,
// sections, keys and values are read the way QSettings reads them, so that
// files written by it read as before and what is written here reads the
// same in QSettings.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace pulsoro::settings {

struct IniValue {
    QString text;      // what a reader of the file gets
    QByteArray stored; // its bytes in the file, without the blanks around them
};

// The value of `key` in `section` (a later line wins, as in QSettings);
// nothing when no line holds it. Bytes outside escapes are UTF-8, as file
// names are to Qt 6 on Unix; `stored` keeps the bytes no text can hold.
std::optional<IniValue> findIniValue(const QByteArray &file, const QString &section, const QString &key);

// How `text` is stored: file-name bytes, with QSettings' escapes and quotes
// where a byte would otherwise end, split or change the value.
QByteArray iniStoredForm(const QString &text);

// `file` with each line that holds `key` in `section` now holding `stored`
// (the rest of the line kept). Without such a line, one is added after the
// last entry of the section, or the section is added at the end.
QByteArray withIniValue(const QByteArray &file, const QString &section, const QString &key,
                        const QByteArray &stored);

} // namespace pulsoro::settings
