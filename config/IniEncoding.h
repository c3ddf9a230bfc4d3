#pragma once

#include <QByteArray>
#include <QString>

// How a settings file's bytes hold its text, told by the file's first bytes: the UTF-16LE mark
// FF FE, the UTF-8 mark EF BB BF, or no mark at all, which is code page 936.
//
// The file is seen as a run of code units after its mark (bytes, or 16-bit units for UTF-16LE),
// so that the INI rules look for "[", "]", "=", line ends and blanks the same way in every form.
// Those are all ASCII, and none of them can be part of another character in any of the three
// forms except "]" as the trail byte of a two-byte character of code page 936, which
// characterUnits() steps over.
namespace config::ini {

class IniEncoding {
public:
    explicit IniEncoding(const QByteArray& file);

    qsizetype unitCount() const { return unitCount_; }
    char16_t unit(qsizetype index) const;
    // Where a unit starts in the file; unitCount() gives where the last unit ends (a stray odd
    // byte at the end of a UTF-16LE file lies after it, in no line).
    qsizetype byteOffset(qsizetype index) const { return markBytes_ + index * unitBytes_; }
    // How many units the character that starts at index takes.
    qsizetype characterUnits(qsizetype index) const;

    // The text of units [from, to).
    QString text(qsizetype from, qsizetype to) const;
    // The text of units [from, to) as a value read by the program: text in code page 936.
    QByteArray cp936(qsizetype from, qsizetype to) const;
    // The program's text in the file's form. The program's text is code page 936 whatever the
    // file's form, so a character that code page 936 cannot hold is "?" here too.
    QByteArray bytes(const QString& text) const;

private:
    enum class Form { Cp936, Utf8, Utf16Le };

    const QByteArray& file_;
    Form form_ = Form::Cp936;
    qsizetype markBytes_ = 0;
    qsizetype unitBytes_ = 1;
    qsizetype unitCount_ = 0;
};

// The text as the program holds it: what is left of it after a trip through code page 936.
QString asProgramText(const QString& text);

}  // namespace config::ini
