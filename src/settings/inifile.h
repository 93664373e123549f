#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "settings/atomicfile.h"

namespace Settings {

/// A classic INI text with the behaviour of the Windows profile-file routines: section and key
/// names match without regard to letter case, a key that is written again keeps its line, a new key
/// goes after the last key of its section and a new section at the end. Every line that is not
/// rewritten (comments, blank lines, unknown keys, lines that make no sense) stays byte for byte.
class IniDocument {
public:
    IniDocument() = default;

    /// The value of a key in the first section of that name: trimmed, one pair of enclosing quotes
    /// (double or single) removed. Nothing when the section or the key is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;
    /// The value of a key, or `fallback` when it is missing.
    QString value(QStringView section, QStringView key, const QString &fallback) const;
    /// Whether the key is present (an empty value counts as present).
    bool contains(QStringView section, QStringView key) const;

    /// Writes a key. A value that would read back differently (blanks at either end, enclosing
    /// quotes) is put in double quotes, so every value survives a write and a read unchanged.
    /// False, and nothing changed, when the section, key or value cannot stand on one line of an
    /// INI file (a line break; "]" in a section name; "=" in a key; blanks at the ends of a name).
    bool setValue(QStringView section, QStringView key, QStringView value);

    /// Section names in file order, as written in the file (duplicates included).
    QStringList sectionNames() const;
    /// Key names of the first section of that name, in file order, as written in the file.
    QStringList keyNames(QStringView section) const;

    /// Number of lines (each line of the file, blank or not).
    qsizetype lineCount() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }

    /// Whether a section name, key name or value can be written (see setValue).
    static bool isValidSectionName(QStringView name);
    static bool isValidKeyName(QStringView name);
    static bool isValidValue(QStringView value);

private:
    friend IniDocument ParseIni(QByteArrayView bytes);
    friend QByteArray SerializeIni(const IniDocument &document);

    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        QByteArray raw;     // the line as it stands in the file, without its line end
        QByteArray end;     // its line end as read; empty on a last line without one
        QString name;       // section or key name, trimmed
        QByteArray rawName; // key name bytes as written in the file, trimmed
        QString value;      // key value, trimmed and unquoted
    };

    static Line parseLine(QByteArray raw);
    void insertLine(qsizetype at, QByteArray raw);
    qsizetype findSection(QStringView section) const;
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(qsizetype header, QStringView key) const;

    QList<Line> m_lines;
    QByteArray m_lineEnd = QByteArrayLiteral("\n");
    bool m_byteOrderMark = false;
};

/// Reads INI text of any content; never fails, and SerializeIni gives the same bytes back. Lines end
/// in LF or CR LF (the first line end found is used for lines added later); lines that are not
/// valid UTF-8 are read as Latin-1.
IniDocument ParseIni(QByteArrayView bytes);
/// The text of a document: unchanged lines as read, new lines in UTF-8.
QByteArray SerializeIni(const IniDocument &document);

/// Result of reading an INI file.
struct IniReadResult {
    IniDocument document; ///< empty when the file is missing or cannot be read
    bool found = false;   ///< the file exists
    QString error;        ///< set when the file exists but cannot be read
    bool refused = false; ///< not a regular file or too big (see ReadSmallFile): left unread
};

/// Reads an INI file through ReadSmallFile. A missing file is no error.
IniReadResult ReadIniFile(const QString &path);
/// Writes an INI file through WriteFileAtomically: a crash or a failed write leaves the old file
/// as it was. Error: "Unable to write to <path>: <reason>".
FileResult WriteIniFile(const QString &path, const IniDocument &document);

} // namespace Settings
