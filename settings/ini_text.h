// The text of an INI file that other programs share with us: QSettings
// reads it; here only the lines that hold our keys are found and given a
// new value, every other byte left as it was.
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

namespace pulsoro::settings {

// How QSettings reads `text` back from one line: UTF-8, escaped where a
// byte would end, split or change the value; never a quote.
QByteArray iniValueForm(const QString &text);

struct IniEdit {
    QByteArray key; // as it is spelled in the file
    QByteArray value; // in its stored form
};

// `file` with every physical line that starts with one of the keys, in a
// `[section]`, now holding that key's value after its '='; only those lines
// change. A key that no line holds is added after the last header of the
// section, the section at the end when there is none. One pass.
QByteArray withIniValues(const QByteArray &file, QByteArrayView section, const std::vector<IniEdit> &edits);

} // namespace pulsoro::settings
