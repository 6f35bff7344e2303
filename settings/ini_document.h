// The text of an INI file, read and written the way QSettings' INI format
// does, so that files written by either read the same.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace pulsoro::settings {

class IniDocument {
public:
    // Reads what can be read; lines that are not entries are dropped.
    static IniDocument parse(const QByteArray &text);

    // The text under "section/key" (keys outside a section have no "section/").
    // A list (an unquoted comma) comes back joined by commas; a stored value
    // that is not text (a rectangle, a serialised variant) gives nothing.
    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &text);

    QByteArray toText() const;

private:
    // A value as escaped text parts, before QSettings' "@" forms are read.
    struct Entry {
        QString key;
        QStringList parts;
        bool isList = false;
    };
    std::vector<Entry> entries_; // in the order they first appear
    QHash<QString, size_t> index_;

    Entry *find(const QString &key);
    const Entry *find(const QString &key) const;
};

} // namespace pulsoro::settings
