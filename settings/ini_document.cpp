/*
 * Reads and writes INI text in the dialect of QSettings, keeping the entries in memory under keys
 * of the form "group/name". parse() has nextLine() cut the text into logical lines, then decodes
 * keys and values with the unescape functions; toText() goes the other way with the escape
 * functions, so each pair must change together. Entries stay in the order they were first added,
 * and an index from key to position serves lookups and replacement. Parts are stored with their
 * '@' markers, which value() interprets and setValue() adds where a text needs them.
 */
#include "settings/ini_document.h"

#include <algorithm>

namespace pulsoro::settings {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHexDigit() accepted; anything else would land in the last case and
// give a meaningless number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// One logical line: [start, end), with the first '=' outside quotes.
// Quoted text and a backslash before the line break carry an entry over
// several lines; ';' outside quotes starts a comment.
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    // Stays -1 when the line has no '=' outside quotes; parse() skips such a line unless it is a
    // section header.
    qsizetype equals = -1;
};

// Moves pos past the line it returns. False means the end of the data: once blanks and comments
// are skipped, at least one character is left to take, so a line is never empty before that.
bool nextLine(const QByteArray &data, qsizetype &pos, Line &line)
{
    const qsizetype n = data.size();
    for (;;) {
        while (pos < n && isBlank(data[pos]))
            ++pos;
        // A comment behind an entry is skipped here too: the scan below stops at its ';', and the
        // next call starts there.
        if (pos < n && data[pos] == ';') {
            while (pos < n && data[pos] != '\n' && data[pos] != '\r')
                ++pos;
            continue;
        }
        break;
    }
    line = Line{pos, pos, -1};
    bool inQuotes = false;
    qsizetype i = pos;
    while (i < n) {
        const char c = data[i];
        if (c == '=' && !inQuotes && line.equals < 0) {
            line.equals = i;
        } else if ((c == '\n' || c == '\r' || c == ';') && !inQuotes) {
            // The terminator is not consumed; the skipping at the start of the next call takes it.
            break;
        } else if (c == '\\') {
            // Step over the escaped character, so that an escaped quote does not toggle inQuotes
            // and an escaped line break does not end the line. A two-character line break counts
            // as one.
            ++i;
            if (i < n && i + 1 < n) {
                const char a = data[i], b = data[i + 1];
                if ((a == '\n' && b == '\r') || (a == '\r' && b == '\n'))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
        ++i;
    }
    // A backslash as the last byte takes i to n + 1, hence the bound.
    pos = std::min(i, n);
    line.end = pos;
    return line.end > line.start;
}

// Keys: '\' separates groups, %XX and %UXXXX stand for other characters.
QString unescapeKey(QByteArrayView raw)
{
    QString key;
    qsizetype i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c == '%' && i + 1 < raw.size()) {
            const int digits = raw[i + 1] == 'U' ? 4 : 2;
            // For %U the digits start one further on, behind the 'U'.
            const qsizetype first = i + 1 + (digits == 4 ? 1 : 0);
            if (first + digits <= raw.size()) {
                bool ok = false;
                const ushort code = QByteArray(raw.sliced(first, digits).data(), digits).toUShort(&ok, 16);
                if (ok) {
                    key += QChar(code);
                    i = first + digits;
                    continue;
                }
            }
            key += u'%';
            ++i;
            continue;
        }
        // Ordinary text is taken as a whole run, so that a multi-byte UTF-8 sequence is decoded in
        // one piece. Starting at i + 1 ensures progress even for a lone '%' at the very end.
        qsizetype j = i + 1;
        while (j < raw.size() && raw[j] != '\\' && raw[j] != '%')
            ++j;
        key += QString::fromUtf8(raw.sliced(i, j - i));
        i = j;
    }
    return key;
}

// The inverse of unescapeKey(): "a b/c" becomes a%20b\c. A literal backslash becomes %5C, so it
// cannot be taken for a separator. Padding to two or four digits matters because the reader takes
// exactly that many.
QByteArray escapeKey(const QString &key)
{
    QByteArray raw;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/')
            raw += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                 || c == '-' || c == '.')
            raw += char(c);
        else if (c <= 0xff)
            raw += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            raw += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
    return raw;
}

// Drops blanks from the end but never shortens s below limit, which protects characters that came
// from escapes.
void chopBlanks(QString &s, qsizetype limit)
{
    qsizetype n = s.size();
    while (n > limit && (s[n - 1] == u' ' || s[n - 1] == u'\t'))
        --n;
    s.truncate(n);
}

// A value: blanks around it go unless quoted, backslash escapes, and an
// unquoted comma makes it a list.
void unescapeValue(QByteArrayView raw, QStringList &parts, bool &isList)
{
    parts.clear();
    isList = false;
    QString current;
    qsizetype keep = 0; // escaped characters are never chopped as blanks
    bool quoted = false, inQuotes = false;
    qsizetype i = 0;
    const qsizetype n = raw.size();
    auto skipBlanks = [&] {
        while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        keep = current.size();
    };
    skipBlanks();
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char e = raw[i++];
            static constexpr char named[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                                {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            const auto *hit = std::find_if(std::begin(named), std::end(named), [e](const char *p) { return p[0] == e; });
            if (hit != std::end(named)) {
                current += QChar((*hit)[1]);
            } else if (e == 'x') {
                char16_t code = 0;
                // Takes as many hex digits as follow, not a fixed number, and keeps the low 16
                // bits. That is why escapeValue() must guard a digit that comes after such an
                // escape.
                while (i < n && isHexDigit(raw[i]))
                    code = char16_t(code * 16 + hexValue(raw[i++]));
                current += QChar(code);
            } else if (e >= '0' && e <= '7') {
                char16_t code = char16_t(e - '0');
                while (i < n && raw[i] >= '0' && raw[i] <= '7')
                    code = char16_t(code * 8 + (raw[i++] - '0'));
                current += QChar(code);
            } else if (e == '\n' || e == '\r') {
                // An escaped line break adds nothing to the value; the second half of a pair such
                // as "\r\n" goes with it.
                if (i < n && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e)
                    ++i;
            } // any other escaped character is dropped
            keep = current.size();
        } else if (c == '"') {
            ++i;
            // Stays set until the next comma, so blanks inside the quotes survive the chopping at
            // the end of the part.
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks(current, keep);
            isList = true;
            parts.push_back(current);
            current.clear();
            // Each part of a list is quoted or not on its own, so the flag starts afresh.
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < n && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
                ++j;
            current += QString::fromUtf8(raw.sliced(i, j - i));
            i = j;
        }
    }
    // The last part has no comma behind it and is finished here, by the same rule.
    if (!quoted)
        chopBlanks(current, keep);
    parts.push_back(current);
}

QByteArray escapeValue(const QString &text)
{
    QByteArray raw;
    QString plain; // written as UTF-8, whole, so that surrogate pairs stay together
    // Flushes the plain text gathered so far before the escape, which keeps the two in order.
    auto put = [&](const QByteArray &escaped) {
        raw += plain.toUtf8() + escaped;
        plain.clear();
    };
    // Unquoted blanks at either end would be dropped on reading. Tabs need no check, as they are
    // written as an escape.
    bool needsQuotes = !text.isEmpty() && (text.front() == u' ' || text.back() == u' ');
    bool afterHex = false; // a hex digit right after \x.. would join it
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // Example: the character 1 followed by "b2" is written \x1\x62\x32. Each digit that
        // follows a hex escape becomes one itself, until a character that is no hex digit ends the
        // chain.
        const bool hexNext = afterHex && isHexDigit(c);
        afterHex = false;
        switch (c) {
        case '\\': put("\\\\"); continue;
        case '"': put("\\\""); continue;
        case '\a': put("\\a"); continue;
        case '\b': put("\\b"); continue;
        case '\f': put("\\f"); continue;
        case '\n': put("\\n"); continue;
        case '\r': put("\\r"); continue;
        case '\t': put("\\t"); continue;
        case '\v': put("\\v"); continue;
        case ';':
        case ',':
        case '=': needsQuotes = true; break;
        default: break;
        }
        if (c < 0x20 || hexNext) {
            put("\\x" + QByteArray::number(c, 16));
            afterHex = true;
        } else {
            plain += qc;
        }
    }
    // Writes the plain text left after the last escape.
    put({});
    return needsQuotes ? '"' + raw + '"' : raw;
}

// QSettings marks values that are not plain text with a leading '@'.
std::optional<QString> textOf(const QString &part)
{
    if (part.startsWith(u'@') && part.endsWith(u')')) {
        // The characters in the brackets stand for single bytes, so they are turned back into
        // bytes and then decoded as UTF-8.
        if (part.startsWith(QLatin1String("@ByteArray(")))
            return QString::fromUtf8(part.sliced(11).chopped(1).toLatin1());
        if (part.startsWith(QLatin1String("@String(")))
            return part.sliced(8).chopped(1);
        if (part.startsWith(QLatin1String("@Variant(")) || part.startsWith(QLatin1String("@DateTime("))
            || part == QLatin1String("@Invalid()"))
            return std::nullopt;
        if (part.startsWith(QLatin1String("@Rect(")) || part.startsWith(QLatin1String("@Size("))
            || part.startsWith(QLatin1String("@Point(")))
            return QString();
    }
    // A doubled '@' stands for a literal one: "@@home" reads as "@home", the reverse of what
    // setValue() stores.
    if (part.startsWith(QLatin1String("@@")))
        return part.sliced(1);
    return part;
}

} // namespace

IniDocument IniDocument::parse(const QByteArray &text)
{
    IniDocument doc;
    QByteArrayView data(text);
    // A UTF-8 byte order mark would otherwise become part of the first key or hide the first
    // section header.
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    const QByteArray bytes = data.toByteArray();
    QString section; // "" outside any section, else "name/"
    qsizetype pos = 0;
    Line line;
    while (nextLine(bytes, pos, line)) {
        const QByteArrayView raw = QByteArrayView(bytes).sliced(line.start, line.end - line.start);
        if (raw.front() == '[') {
            // Without a closing bracket the rest of the line counts as the name.
            qsizetype close = raw.indexOf(']');
            QByteArrayView name = raw.sliced(1, (close < 0 ? raw.size() : close) - 1).trimmed();
            // [General] holds the keys without a group, so its prefix is empty; a group really
            // called General is written [%General] and keeps its name.
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            else
                section = unescapeKey(name) + u'/';
            continue;
        }
        if (line.equals < 0)
            continue;
        const QString key = unescapeKey(QByteArrayView(bytes).sliced(line.start, line.equals - line.start).trimmed());
        if (key.isEmpty())
            continue;
        Entry entry{section + key, {}, false};
        unescapeValue(QByteArrayView(bytes).sliced(line.equals + 1, line.end - line.equals - 1), entry.parts,
                      entry.isList);
        // A repeated key replaces the earlier value but keeps that entry's place in the order.
        if (Entry *old = doc.find(entry.key)) {
            *old = std::move(entry); // the last one counts
        } else {
            // The size before the append is the new entry's position, and the key must be read
            // before the entry is moved from.
            doc.index_.insert(entry.key, doc.entries_.size());
            doc.entries_.push_back(std::move(entry));
        }
    }
    return doc;
}

// Empty both for a key that is absent and for a single value without a text form. In a list such a
// part becomes an empty string, so the others keep their places: a, @Invalid(), b gives "a,,b".
std::optional<QString> IniDocument::value(const QString &key) const
{
    const Entry *entry = find(key);
    if (!entry)
        return std::nullopt;
    if (!entry->isList)
        return textOf(entry->parts.front());
    QStringList texts;
    for (const QString &part : entry->parts)
        texts.push_back(textOf(part).value_or(QString()));
    return texts.join(u',');
}

void IniDocument::setValue(const QString &key, const QString &text)
{
    // A leading '@' is doubled, so that textOf() does not take the user's text for a marker.
    Entry entry{key, {text.startsWith(u'@') ? u'@' + text : text}, false};
    if (Entry *old = find(key)) {
        *old = std::move(entry);
    } else {
        index_.insert(key, entries_.size());
        entries_.push_back(std::move(entry));
    }
}

QByteArray IniDocument::toText() const
{
    // Grouped by their first name, in the order the groups first appear;
    // names without a group go under [General] first.
    auto groupOf = [](const QString &key) {
        const qsizetype slash = key.indexOf(u'/');
        return slash < 0 ? QString() : key.first(slash);
    };
    QStringList groups;
    QHash<QString, std::vector<const Entry *>> members;
    for (const Entry &e : entries_) {
        auto &list = members[groupOf(e.key)];
        // An empty list means the group is seen for the first time, which fixes its place in the
        // output.
        if (list.empty())
            groups.push_back(groupOf(e.key));
        list.push_back(&e);
    }
    // A result of 0 is already in place, and -1 means there are no keys without a group.
    if (const qsizetype general = groups.indexOf(QString()); general > 0)
        groups.move(general, 0);
    QByteArray out;
    for (const QString &group : groups) {
        if (!out.isEmpty())
            out += '\n';
        if (group.isEmpty())
            out += "[General]\n";
        else if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            out += "[%" + group.toLatin1() + "]\n";
        else
            out += '[' + escapeKey(group) + "]\n";
        for (const Entry *e : members[group]) {
            // Only the first name goes into the header. The key "a/b/c" is written under [a] as
            // b\c, and parse() joins the two again.
            out += escapeKey(group.isEmpty() ? e->key : e->key.sliced(group.size() + 1)) + '=';
            QByteArrayList values;
            for (const QString &part : e->parts)
                values.push_back(escapeValue(part));
            // The blank after the comma is only for looks: unescapeValue() skips it, so the parts
            // read back unchanged.
            out += values.join(", ") + '\n';
        }
    }
    return out;
}

IniDocument::Entry *IniDocument::find(const QString &key)
{
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &entries_[*it];
}

const IniDocument::Entry *IniDocument::find(const QString &key) const
{
    // Casting const away is sound here because the other overload only looks up and changes
    // nothing; the result is const again.
    return const_cast<IniDocument *>(this)->find(key);
}

} // namespace pulsoro::settings
