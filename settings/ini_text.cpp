#include "settings/ini_text.h"

#include <vector>

#include <QFile>
#include <QStringDecoder>

namespace pulsoro::settings {

namespace {

bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One line as QSettings splits a file: from its first non-blank byte to the
// newline or ';' that ends it. A newline inside quotes or after a backslash
// belongs to the line; a line that starts with ';' is a comment and skipped.
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = -1; // the first '=' outside quotes
    bool openQuote = false; // a quote that never closes: the line runs to the end
};

class LineReader {
public:
    LineReader(const QByteArray &file, qsizetype from) : d_(file), pos_(from) {}

    bool next(Line &line)
    {
        const qsizetype n = d_.size();
        qsizetype start = pos_;
        while (start < n && isLineSpace(d_[start]))
            ++start;
        line.equals = -1;
        bool inQuotes = false;
        qsizetype i = start;
        while (i < n) {
            const char c = d_[i++];
            if (c == '=') {
                if (!inQuotes && line.equals < 0)
                    line.equals = i - 1;
            } else if (c == '\n' || c == '\r') {
                if (!inQuotes) {
                    --i;
                    break;
                }
            } else if (c == '\\') {
                if (i < n) {
                    const char escaped = d_[i++];
                    if (i < n && ((escaped == '\n' && d_[i] == '\r') || (escaped == '\r' && d_[i] == '\n')))
                        ++i;
                }
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';') {
                if (i == start + 1) {
                    while (i < n && d_[i] != '\n' && d_[i] != '\r')
                        ++i;
                    while (i < n && isLineSpace(d_[i]))
                        ++i;
                    start = i;
                } else if (!inQuotes) {
                    --i;
                    break;
                }
            }
        }
        pos_ = i;
        line.start = start;
        line.end = i;
        line.openQuote = inQuotes;
        return line.end > line.start;
    }

private:
    const QByteArray &d_;
    qsizetype pos_;
};

// A section or key name: %XX and %UXXXX are characters, a backslash is '/'.
QString unescapedName(QByteArrayView name)
{
    QString result;
    qsizetype i = 0;
    while (i < name.size()) {
        if (name[i] == '\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (name[i] == '%' && i + 1 < name.size()) {
            const qsizetype first = i + (name[i + 1] == 'U' ? 2 : 1);
            const qsizetype digits = name[i + 1] == 'U' ? 4 : 2;
            char16_t value = 0;
            bool ok = first + digits <= name.size();
            for (qsizetype k = first; ok && k < first + digits; ++k) {
                const int h = hexValue(name[k]);
                ok = h >= 0;
                value = char16_t(value * 16 + h);
            }
            if (ok) {
                result += QChar(value);
                i = first + digits;
                continue;
            }
        }
        qsizetype j = i + 1;
        while (j < name.size() && name[j] != '\\' && name[j] != '%')
            ++j;
        result += QString::fromUtf8(name.sliced(i, j - i));
        i = j;
    }
    return result;
}

// The key path a section header starts: "" for [General], else "name/".
std::optional<QString> sectionPrefix(QByteArrayView line)
{
    if (!line.startsWith('['))
        return std::nullopt;
    qsizetype close = line.indexOf(']');
    if (close < 0)
        close = line.size();
    const QByteArrayView name = line.sliced(1, close - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.sliced(1)) + u'/';
    return unescapedName(name) + u'/';
}

// A value's bytes as QSettings takes them: quotes group, escapes are
// characters (\xNN and \NNN by their code), unquoted blanks at either end
// go, an unquoted comma splits the value into a list, given back joined.
// Nothing for the form that stands for no value.
std::optional<QString> unescapedValue(QByteArrayView v)
{
    static const char kNamed[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                     {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList items;
    QString item;
    // One decoder for the value, as in QSettings: it drops a byte order
    // mark at the value's start only.
    QStringDecoder decode(QStringDecoder::Utf8);
    bool inQuotes = false;
    bool quoted = false;
    qsizetype keep = 0; // trailing blanks before this length came from escapes or quotes
    auto chopBlanks = [&] {
        while (item.size() > keep && (item.back() == u' ' || item.back() == u'\t'))
            item.chop(1);
    };
    auto skipBlanks = [&](qsizetype i) {
        while (i < v.size() && isBlank(v[i]))
            ++i;
        return i;
    };
    qsizetype i = skipBlanks(0);
    while (i < v.size()) {
        const char c = v[i];
        if (c == '\\') {
            if (++i >= v.size()) {
                keep = item.size(); // a backslash at the end keeps the blanks before it
                break;
            }
            const char e = v[i++];
            bool named = false;
            for (const auto &code : kNamed) {
                if (e == code[0]) {
                    item += QLatin1Char(code[1]);
                    named = true;
                }
            }
            if (!named && e == 'x') {
                char16_t value = 0;
                bool any = false;
                for (int h; i < v.size() && (h = hexValue(v[i])) >= 0; ++i, any = true)
                    value = char16_t(value * 16 + h);
                if (any)
                    item += QChar(value);
            } else if (!named && e >= '0' && e <= '7') {
                char16_t value = char16_t(e - '0');
                for (; i < v.size() && v[i] >= '0' && v[i] <= '7'; ++i)
                    value = char16_t(value * 8 + (v[i] - '0'));
                item += QChar(value);
            } else if (!named && (e == '\n' || e == '\r')) {
                // A continued line; any other escaped byte is dropped.
                if (i < v.size() && (v[i] == '\n' || v[i] == '\r') && v[i] != e)
                    ++i;
            }
            keep = item.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                i = skipBlanks(i);
            keep = item.size();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks();
            items.append(item);
            item.clear();
            quoted = false;
            i = skipBlanks(i + 1);
            keep = 0;
        } else {
            qsizetype j = i + 1;
            while (j < v.size() && v[j] != '\\' && v[j] != '"' && v[j] != ',')
                ++j;
            item += decode(v.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopBlanks();
    if (items.isEmpty()) {
        // A text that starts with '@' is stored with another in front;
        // other texts that start with it are the forms of other types.
        if (item.startsWith(u"@@"))
            return item.sliced(1);
        if (item == u"@Invalid()")
            return std::nullopt;
        if (item.startsWith(u"@ByteArray(") && item.endsWith(u')'))
            return item.sliced(11).chopped(1);
        return item;
    }
    items.append(item);
    for (QString &each : items) {
        // An item in another type's form makes QSettings read a list of
        // values of mixed types, which has no text.
        if (each.startsWith(u'@') && !each.startsWith(u"@@"))
            return QString();
        if (each.startsWith(u"@@"))
            each.remove(0, 1);
    }
    return items.join(u',');
}

QByteArray escapedName(const QString &name)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar qc : name) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'-' || c == u'.') {
            out += char(c);
        } else {
            out += c <= 0xff ? "%" : "%U";
            for (int shift = c <= 0xff ? 4 : 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xf];
        }
    }
    return out;
}

struct Entry {
    qsizetype start;      // of the value, after the blanks that follow '='
    qsizetype end;        // of the value, before the blanks that end the line
    qsizetype lineEnd;    // of the line as it was split
};

// Where the physical line that holds `pos` ends, past its newline.
qsizetype afterNewline(const QByteArray &file, qsizetype pos)
{
    while (pos < file.size() && file[pos] != '\n' && file[pos] != '\r')
        ++pos;
    if (pos < file.size())
        pos += (file[pos] == '\r' && pos + 1 < file.size() && file[pos + 1] == '\n') ? 2 : 1;
    return pos;
}

// The lines of `file` that hold the key, and where a new entry would go.
struct Places {
    std::vector<Entry> entries;
    qsizetype insertAt = -1; // after the section's last entry or its header; -1 without the section
    // A last line whose quote never closes hides all that follows it, also
    // a section added at the end: a new section goes before it, and then
    // the header of the section it was in.
    qsizetype hidingLine = -1;
    QByteArray hidingLineSection;
};

Places findPlaces(const QByteArray &file, const QString &section, const QString &key)
{
    const QString wantedSection = section + u'/';
    Places places;
    QString prefix;
    QByteArray header = "[General]";
    LineReader reader(file, file.startsWith("\xef\xbb\xbf") ? 3 : 0);
    for (Line line; reader.next(line);) {
        const QByteArrayView text = QByteArrayView(file).sliced(line.start, line.end - line.start);
        const std::optional<QString> started = sectionPrefix(text);
        if (line.openQuote) {
            places.hidingLine = line.start;
            places.hidingLineSection = started ? QByteArray() : header;
        }
        if (started) {
            prefix = *started;
            header = text.toByteArray();
            if (prefix == wantedSection && !line.openQuote)
                places.insertAt = afterNewline(file, line.end);
            continue;
        }
        if (line.equals < 0)
            continue;
        if (prefix == wantedSection && !line.openQuote)
            places.insertAt = afterNewline(file, line.end);
        const QByteArrayView name = QByteArrayView(file).sliced(line.start, line.equals - line.start).trimmed();
        // QSettings looks for a key only in the section its path names.
        if (prefix != wantedSection || unescapedName(name) != key)
            continue;
        Entry entry{line.equals + 1, line.end, line.end};
        while (entry.start < entry.end && isBlank(file[entry.start]))
            ++entry.start;
        while (entry.end > entry.start && isBlank(file[entry.end - 1]))
            --entry.end;
        places.entries.push_back(entry);
    }
    return places;
}

// Whether the last line of `text` has no end yet: no newline after it, or
// one that a backslash continues.
bool lastLineOpen(const QByteArray &text)
{
    if (!text.endsWith('\n') && !text.endsWith('\r'))
        return true;
    qsizetype end = -1;
    LineReader reader(text, 0);
    for (Line line; reader.next(line);)
        end = line.end;
    return end == text.size();
}

// `text` with newlines added until its last line has ended (a backslash
// takes the first, and its pair when that makes CR LF).
QByteArray withLastLineEnded(QByteArray text, const QByteArray &eol)
{
    for (int i = 0; i < 3 && !text.isEmpty() && lastLineOpen(text); ++i)
        text += eol;
    return text;
}

} // namespace

std::optional<IniValue> findIniValue(const QByteArray &file, const QString &section, const QString &key)
{
    const Places places = findPlaces(file, section, key);
    if (places.entries.empty())
        return std::nullopt;
    const Entry &last = places.entries.back();
    const std::optional<QString> text =
        unescapedValue(QByteArrayView(file).sliced(last.start, last.lineEnd - last.start));
    if (!text)
        return std::nullopt;
    return IniValue{*text, file.sliced(last.start, last.end - last.start)};
}

QByteArray iniStoredForm(const QString &text)
{
    QByteArray bytes = QFile::encodeName(text);
    if (bytes.startsWith('@'))
        bytes.prepend('@');
    QByteArray out;
    bool quotes = false;
    // After \x or \0 a reader takes every hex digit that follows as part
    // of the code, so such a digit is written as an escape too.
    bool escapeHexDigit = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A reader drops a byte order mark that its decoder meets first.
        if (QByteArrayView(bytes).sliced(i).startsWith("\xef\xbb\xbf")) {
            out += "\\xfeff";
            escapeHexDigit = true;
            i += 2;
            continue;
        }
        if (c == ';' || c == ',' || c == '=' || c == '#')
            quotes = true;
        if (escapeHexDigit && hexValue(c) >= 0) {
            out += "\\x" + QByteArray::number(uchar(c), 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case '\0': out += "\\0"; escapeHexDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            if (uchar(c) < 0x20 || c == 0x7f) {
                out += "\\x" + QByteArray::number(uchar(c), 16);
                escapeHexDigit = true;
            } else {
                out += c;
            }
        }
    }
    if (quotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

QByteArray withIniValue(const QByteArray &file, const QString &section, const QString &key,
                        const QByteArray &stored)
{
    const Places places = findPlaces(file, section, key);
    QByteArray out = file;
    if (!places.entries.empty()) {
        // From the last, so that the places before stay where they are.
        for (auto it = places.entries.rbegin(); it != places.entries.rend(); ++it)
            if (QByteArrayView(file).sliced(it->start, it->end - it->start) != stored)
                out.replace(it->start, it->end - it->start, stored);
        return out;
    }
    // Lines end as most of the file's lines end.
    const QByteArray eol = 2 * file.count("\r\n") > file.count('\n') ? "\r\n" : "\n";
    const QByteArray entry = escapedName(key) + '=' + stored + eol;
    if (places.insertAt == file.size())
        return withLastLineEnded(out, eol) + entry;
    if (places.insertAt >= 0)
        return out.insert(places.insertAt, entry);
    const QByteArray newSection = '[' + escapedName(section) + ']' + eol + entry;
    if (places.hidingLine >= 0) {
        const QByteArray back = places.hidingLineSection.isEmpty() ? QByteArray() : places.hidingLineSection + eol;
        return out.insert(places.hidingLine, newSection + eol + back);
    }
    out = withLastLineEnded(out, eol);
    // A blank line between sections, as QSettings writes them.
    if (!out.isEmpty() && !out.endsWith(eol + eol))
        out += eol;
    return out + newSection;
}

} // namespace pulsoro::settings
