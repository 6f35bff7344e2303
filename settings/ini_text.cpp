#include "settings/ini_text.h"

namespace pulsoro::settings {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool endsLine(char c) { return c == '\n' || c == '\r'; }

} // namespace

QByteArray iniValueForm(const QString &text)
{
    QByteArray out;
    // A text that starts with '@' would read as the form of another type.
    if (text.startsWith(u'@'))
        out += '@';
    // After \x a reader takes every hex digit that follows into the code.
    bool escapeHexDigit = false;
    qsizetype plain = 0; // start of the characters not yet written
    auto flush = [&](qsizetype upTo) {
        out += QStringView(text).sliced(plain, upTo - plain).toUtf8();
        plain = upTo + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            escapeHexDigit = false;
            continue;
        }
        const bool hexDigit = escapeHexDigit && isHexDigit(c);
        escapeHexDigit = false;
        if (c == u'\\') {
            flush(i);
            out += "\\\\";
        } else if (c == u'\t' || c == u'\n' || c == u'\r') {
            flush(i);
            out += c == u'\t' ? "\\t" : c == u'\n' ? "\\n" : "\\r";
        } else if (hexDigit || c < 0x20 || c == 0x7f || c == 0xfeff || QChar::isSurrogate(c) || c == u'"' ||
                   c == u';' || c == u',' || (c == u' ' && (i == 0 || i == text.size() - 1))) {
            // Escaped rather than quoted: a quote of ours would close one
            // that another line left open. Unescaped, a ';' starts a
            // comment, a ',' makes a list, a reader drops blanks at either
            // end and a byte order mark at the start; UTF-8 cannot hold a
            // lone surrogate.
            flush(i);
            out += "\\x" + QByteArray::number(c, 16);
            escapeHexDigit = true;
        }
    }
    flush(text.size());
    return out;
}

QByteArray withIniValues(const QByteArray &file, QByteArrayView section, const std::vector<IniEdit> &edits)
{
    const qsizetype n = file.size();
    const qsizetype firstNewline = file.indexOf('\n');
    const QByteArray eol = firstNewline > 0 && file[firstNewline - 1] == '\r' ? "\r\n" : "\n";
    std::vector<bool> found(edits.size(), false);
    QByteArray out;
    out.reserve(n + 64);
    qsizetype pos = file.startsWith("\xef\xbb\xbf") ? 3 : 0;
    out += file.first(pos);
    bool inSection = false;
    qsizetype afterHeader = -1; // in `out`, after the section's last header line
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && !endsLine(file[end]))
            ++end;
        const qsizetype next = end == n ? n : end + (file[end] == '\r' && end + 1 < n && file[end + 1] == '\n' ? 2 : 1);
        qsizetype start = pos;
        while (start < end && isBlank(file[start]))
            ++start;
        const QByteArrayView text(file.constData() + start, end - start);
        const bool header = text.startsWith('[');
        if (header) {
            const qsizetype close = text.indexOf(']');
            inSection = text.sliced(1, (close < 0 ? text.size() : close) - 1).trimmed() == section;
        }
        // Our key: its name, blanks, '='; the value starts after the blanks that follow.
        qsizetype valueAt = -1;
        std::size_t edit = 0;
        for (; inSection && !header && edit < edits.size(); ++edit) {
            if (!text.startsWith(edits[edit].key))
                continue;
            qsizetype i = start + edits[edit].key.size();
            while (i < end && isBlank(file[i]))
                ++i;
            if (i < end && file[i] == '=') {
                for (++i; i < end && isBlank(file[i]);)
                    ++i;
                valueAt = i;
                break;
            }
        }
        if (valueAt >= 0) {
            found[edit] = true;
            out.append(file.constData() + pos, valueAt - pos);
            out += edits[edit].value;
            out.append(file.constData() + end, next - end);
        } else {
            out.append(file.constData() + pos, next - pos);
            if (inSection && header)
                afterHeader = out.size();
        }
        pos = next;
    }

    QByteArray added;
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (!found[i])
            added += edits[i].key + '=' + edits[i].value + eol;
    if (added.isEmpty())
        return out;
    if (afterHeader >= 0) {
        if (!endsLine(out[afterHeader - 1]))
            added.prepend(eol);
        return out.insert(afterHeader, added);
    }
    // A blank line between sections, as QSettings writes them; it also ends
    // a last line that a backslash continues.
    if (!out.isEmpty())
        out += endsLine(out.back()) ? eol : eol + eol;
    return out + '[' + section.toByteArray() + ']' + eol + added;
}

} // namespace pulsoro::settings
