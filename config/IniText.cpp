#include "config/IniText.h"

#include <vector>

#include "platform/Codepage.h"

namespace config::ini {
namespace {

bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

QByteArray trimmedBlanks(QByteArrayView bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(bytes[end - 1])) {
        --end;
    }
    return bytes.sliced(begin, end - begin).toByteArray();
}

// The first occurrence of an ASCII byte that is a character of its own, not the trail byte of
// a two-byte character ("]" and many letters can be either).
qsizetype indexOfCharacter(QByteArrayView bytes, char wanted) {
    for (qsizetype at = 0; at < bytes.size();) {
        if (platform::isCp936LeadByte(bytes[at])) {
            at += 2;
            continue;
        }
        if (bytes[at] == wanted) {
            return at;
        }
        ++at;
    }
    return -1;
}

bool sameName(const QByteArray& inFile, const QString& wanted) {
    return platform::fromCp936(inFile).compare(wanted, Qt::CaseInsensitive) == 0;
}

enum class LineKind { Blank, Comment, Section, Key };

struct Line {
    qsizetype start = 0;
    qsizetype end = 0;   // where the line's text ends, before its line break
    qsizetype next = 0;  // where the next line starts
    LineKind kind = LineKind::Blank;
    QByteArray name;        // section or key name
    qsizetype equals = -1;  // offset of a key line's "=" in the file, -1 without
};

Line classify(const QByteArray& file, qsizetype start, qsizetype end, qsizetype next) {
    Line line;
    line.start = start;
    line.end = end;
    line.next = next;
    const QByteArrayView text(file.constData() + start, end - start);
    qsizetype first = 0;
    while (first < text.size() && isBlank(text[first])) {
        ++first;
    }
    if (first == text.size()) {
        line.kind = LineKind::Blank;
    } else if (text[first] == ';') {
        line.kind = LineKind::Comment;
    } else if (text[first] == '[') {
        line.kind = LineKind::Section;
        const QByteArrayView inside = text.sliced(first + 1);
        const qsizetype close = indexOfCharacter(inside, ']');
        line.name = trimmedBlanks(close < 0 ? inside : inside.first(close));
    } else {
        line.kind = LineKind::Key;
        const qsizetype equals = indexOfCharacter(text, '=');
        line.name = trimmedBlanks(equals < 0 ? text : text.first(equals));
        line.equals = equals < 0 ? -1 : start + equals;
    }
    return line;
}

std::vector<Line> splitLines(const QByteArray& file) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < file.size()) {
        const qsizetype newline = file.indexOf('\n', start);
        if (newline < 0) {
            lines.push_back(classify(file, start, file.size(), file.size()));
            break;
        }
        const qsizetype end = newline > start && file[newline - 1] == '\r' ? newline - 1 : newline;
        lines.push_back(classify(file, start, end, newline + 1));
        start = newline + 1;
    }
    return lines;
}

QByteArray lineBreakOf(const QByteArray& file) {
    const qsizetype newline = file.indexOf('\n');
    if (newline > 0 && file[newline - 1] == '\r') {
        return "\r\n";
    }
    return newline < 0 ? "\r\n" : "\n";
}

// Where a section's lines lie: [header, end) indexes into the lines.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionSpan> findSection(const std::vector<Line>& lines, const QString& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !sameName(lines[i].name, section)) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != LineKind::Section) {
            ++end;
        }
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<Line>& lines, SectionSpan span,
                                   const QString& key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        if (lines[i].kind == LineKind::Key && sameName(lines[i].name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

QByteArray unquoted(const QByteArray& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.sliced(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::optional<QByteArray> findValue(const QByteArray& file, const QString& section,
                                    const QString& key) {
    const std::vector<Line> lines = splitLines(file);
    const std::optional<SectionSpan> span = findSection(lines, section);
    if (!span) {
        return std::nullopt;
    }
    const std::optional<std::size_t> found = findKey(lines, *span, key);
    if (!found || lines[*found].equals < 0) {
        return std::nullopt;
    }
    const Line& line = lines[*found];
    const QByteArrayView after(file.constData() + line.equals + 1, line.end - line.equals - 1);
    return unquoted(trimmedBlanks(after));
}

QByteArray withValue(const QByteArray& file, const QString& section, const QString& key,
                     const QString& value) {
    const QByteArray lineBreak = lineBreakOf(file);
    const QByteArray keyLine = platform::toCp936(key) + '=' + platform::toCp936(value);
    const std::vector<Line> lines = splitLines(file);
    const std::optional<SectionSpan> span = findSection(lines, section);

    QByteArray result = file;
    if (!span) {
        if (!file.isEmpty() && !file.endsWith('\n')) {
            result += lineBreak;
        }
        return result + '[' + platform::toCp936(section) + ']' + lineBreak + keyLine + lineBreak;
    }

    if (const std::optional<std::size_t> found = findKey(lines, *span, key)) {
        const Line& line = lines[*found];
        const QByteArray newValue = platform::toCp936(value);
        if (line.equals >= 0) {
            return result.replace(line.equals + 1, line.end - line.equals - 1, newValue);
        }
        // A key line without "=": keep the key as it stands, without trailing blanks.
        qsizetype keyEnd = line.end;
        while (keyEnd > line.start && isBlank(file[keyEnd - 1])) {
            --keyEnd;
        }
        return result.replace(keyEnd, line.end - keyEnd, '=' + newValue);
    }

    std::size_t last = span->header;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        if (lines[i].kind != LineKind::Blank) {
            last = i;
        }
    }
    const Line& after = lines[last];
    if (after.next == after.end) {  // the file's last line, without a line break
        return result.insert(after.next, lineBreak + keyLine + lineBreak);
    }
    return result.insert(after.next, keyLine + lineBreak);
}

}  // namespace config::ini
