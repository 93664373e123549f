/*
 * Parses INI text into a list of lines, answers lookups from it and edits it in place. Each line
 * keeps its raw bytes and its own line end beside the parsed name and value, so writing back an
 * unedited document gives the same bytes, comments and blank lines included. Lookups go from a
 * section header to the next header and ignore case. Edits pass through parseLine again, which
 * keeps the raw and parsed forms in step, and files are read and written through the atomic file
 * functions.
 */
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Settings {

namespace {

// Chosen for each name or value separately, so one file may mix both encodings. A lone byte E9 is
// not valid UTF-8 and is read as Latin-1 "é".
QString decode(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

bool isQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Both ends must be the same quote character, and the length test keeps a single quote character
// from matching itself.
bool enclosedInQuotes(QStringView text) {
    return text.size() >= 2 && isQuote(text.front()) && text.back() == text.front();
}

bool hasLineBreak(QStringView text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

// Lines that are neither a header nor a key keep the default kind and only their raw bytes, so
// they survive a save but are invisible to lookups. The caller sets the line end.
IniDocument::Line IniDocument::parseLine(QByteArray raw) {
    Line line;
    line.raw = std::move(raw);
    const QByteArray text = line.raw.trimmed();
    if (text.startsWith('[')) {
        line.kind = Kind::Section;
        // A header without its bracket takes the rest of the line: for "[abc" close becomes 4 and
        // the name is "abc".
        auto close = text.indexOf(']');
        if (close < 0)
            close = text.size();
        line.name = decode(text.mid(1, close - 1).trimmed());
        return line;
    }
    if (text.startsWith(';'))
        return line;
    // The first equals sign splits the line, so "a=b=c" is key "a" with value "b=c". A line that
    // starts with one has no name and is not a key.
    const auto equals = text.indexOf('=');
    if (equals <= 0)
        return line;
    line.rawName = text.left(equals).trimmed();
    if (line.rawName.isEmpty())
        return line;
    line.kind = Kind::Key;
    line.name = decode(line.rawName);
    QString value = decode(text.mid(equals + 1).trimmed());
    if (enclosedInQuotes(value))
        value = value.sliced(1, value.size() - 2);
    line.value = std::move(value);
    return line;
}

// The first matching header wins; keys under a later section of the same name are not reached by
// value(), setValue() or keyNames().
qsizetype IniDocument::findSection(QStringView section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto &line = m_lines[i];
        if (line.kind == Kind::Section && line.name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Gives the index one past the section's last line, which is the next header or the end of the
// document.
qsizetype IniDocument::sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

qsizetype IniDocument::findKey(qsizetype header, QStringView key) const {
    const auto end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto &line = m_lines[i];
        if (line.kind == Kind::Key && line.name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const {
    const auto header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const auto at = findKey(header, key);
    if (at < 0)
        return std::nullopt;
    return m_lines[at].value;
}

QString IniDocument::value(QStringView section, QStringView key, const QString &fallback) const {
    return value(section, key).value_or(fallback);
}

bool IniDocument::contains(QStringView section, QStringView key) const {
    return value(section, key).has_value();
}

// Accepts only names that parseLine would read back unchanged: it trims outer blanks and ends the
// name at the first closing bracket.
bool IniDocument::isValidSectionName(QStringView name) {
    return !name.isEmpty() && name.trimmed().size() == name.size() && !hasLineBreak(name) &&
           !name.contains(QLatin1Char(']'));
}

// An equals sign would cut the name short, and a leading bracket or semicolon would turn the line
// into a header or a comment.
bool IniDocument::isValidKeyName(QStringView name) {
    return !name.isEmpty() && name.trimmed().size() == name.size() && !hasLineBreak(name) &&
           !name.contains(QLatin1Char('=')) && !name.startsWith(QLatin1Char('[')) &&
           !name.startsWith(QLatin1Char(';'));
}

bool IniDocument::isValidValue(QStringView value) {
    return !hasLineBreak(value);
}

bool IniDocument::setValue(QStringView section, QStringView key, QStringView value) {
    if (!isValidSectionName(section) || !isValidKeyName(key) || !isValidValue(value))
        return false;

    // The reader trims blanks and drops one pair of enclosing quotes; quoting such a value once
    // more makes it read back exactly as written.
    QString stored = value.toString();
    // For example 'x' is stored as "'x'"; the reader removes only the outer pair and gives 'x'
    // back with its own quotes.
    if (stored.trimmed().size() != stored.size() || enclosedInQuotes(stored))
        stored = QLatin1Char('"') + stored + QLatin1Char('"');

    const auto header = findSection(section);
    if (header >= 0) {
        const auto at = findKey(header, key);
        if (at >= 0) {
            // The key keeps the spelling it has in the file.
            auto end = std::move(m_lines[at].end);
            // The assignment replaces the whole line, so its line end is moved out before and put
            // back after. rawName also keeps the key's original bytes, whatever their encoding.
            m_lines[at] = parseLine(m_lines[at].rawName + '=' + stored.toUtf8());
            m_lines[at].end = std::move(end);
            return true;
        }
        // A new key goes right after the section's last key, or under the header when there is
        // none, so blank lines and comments that close the section stay below it.
        qsizetype insertAt = header + 1;
        const auto end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            if (m_lines[i].kind == Kind::Key)
                insertAt = i + 1;
        }
        insertLine(insertAt, key.toUtf8() + '=' + stored.toUtf8());
        return true;
    }

    insertLine(m_lines.size(), '[' + section.toUtf8() + ']');
    insertLine(m_lines.size(), key.toUtf8() + '=' + stored.toUtf8());
    return true;
}

void IniDocument::insertLine(qsizetype at, QByteArray raw) {
    // A last line without a line end gets one when a line follows it.
    if (at > 0 && m_lines[at - 1].end.isEmpty())
        m_lines[at - 1].end = m_lineEnd;
    Line line = parseLine(std::move(raw));
    line.end = m_lineEnd;
    m_lines.insert(at, std::move(line));
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (const auto &line : m_lines) {
        if (line.kind == Kind::Section)
            names.append(line.name);
    }
    return names;
}

QStringList IniDocument::keyNames(QStringView section) const {
    QStringList names;
    const auto header = findSection(section);
    if (header < 0)
        return names;
    const auto end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key)
            names.append(m_lines[i].name);
    }
    return names;
}

IniDocument ParseIni(QByteArrayView bytes) {
    IniDocument document;
    static constexpr char bom[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(QByteArrayView(bom, 3))) {
        document.m_byteOrderMark = true;
        bytes = bytes.sliced(3);
    }
    if (bytes.isEmpty())
        return document;

    // The first line break decides the line end for lines added later; lines already in the file
    // keep their own.
    const auto firstBreak = bytes.indexOf('\n');
    if (firstBreak > 0 && bytes[firstBreak - 1] == '\r')
        document.m_lineEnd = QByteArrayLiteral("\r\n");

    qsizetype start = 0;
    // For "a=1\r\nb" the first pass stores "a=1" with a two-byte end and moves to 5; the second
    // finds no break and stores "b" with an empty end. That empty end is what keeps a missing
    // final newline missing on save.
    while (start < bytes.size()) {
        auto next = bytes.indexOf('\n', start);
        qsizetype endSize = 1;
        if (next < 0) {
            next = bytes.size();
            endSize = 0;
        }
        auto text = bytes.sliced(start, next - start);
        if (endSize && text.endsWith('\r')) {
            text.chop(1);
            endSize = 2;
        }
        auto line = IniDocument::parseLine(text.toByteArray());
        line.end = bytes.sliced(start + text.size(), endSize).toByteArray();
        document.m_lines.append(std::move(line));
        start = next + 1;
    }
    return document;
}

QByteArray SerializeIni(const IniDocument &document) {
    QByteArray out;
    if (document.m_byteOrderMark)
        out += "\xEF\xBB\xBF";
    for (const auto &line : document.m_lines)
        out += line.raw + line.end;
    return out;
}

IniReadResult ReadIniFile(const QString &path) {
    IniReadResult result;
    // A dangling link counts as missing: the first save writes the file in its place.
    if (!QFileInfo::exists(path))
        return result;
    const auto read = ReadSmallFile(path);
    result.found = read.found;
    result.refused = read.refused;
    // With an error the document stays empty while `found` may be true, so callers must look at
    // the error before taking it for an empty file.
    if (!read.reason.isEmpty()) {
        result.error = QStringLiteral("Unable to read %1: %2").arg(path, read.reason);
        return result;
    }
    result.document = ParseIni(read.bytes);
    return result;
}

FileResult WriteIniFile(const QString &path, const IniDocument &document) {
    return WriteFileAtomically(path, SerializeIni(document));
}

} // namespace Settings
