#include "platform/Codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "common/Failure.h"

namespace platform {
namespace {

// Qt reaches code page 936 through ICU under the name "GBK"; without it the settings files
// cannot be read at all, so a build without ICU must fail loudly, not garble text.
constexpr const char* kCodepageName = "GBK";

void requireValid(bool valid) {
    if (!valid) {
        throw Failure(QStringLiteral("Code page 936 is not available"));
    }
}

}  // namespace

QByteArray toCp936(const QString& text) {
    QStringEncoder encoder(kCodepageName, QStringConverter::Flag::Stateless);
    requireValid(encoder.isValid());
    // ICU substitutes "?" (0x3F) for a character outside the code page, one per code point.
    return encoder.encode(text);
}

bool isCp936LeadByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
}

QByteArray cp936Prefix(const QByteArray& bytes, qsizetype maxBytes) {
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    qsizetype end = 0;
    while (end < maxBytes) {
        const qsizetype width = isCp936LeadByte(bytes[end]) ? 2 : 1;
        if (end + width > maxBytes) {
            break;
        }
        end += width;
    }
    return bytes.left(end);
}

QString fromCp936(const QByteArray& bytes) {
    QStringDecoder decoder(kCodepageName, QStringConverter::Flag::Stateless);
    requireValid(decoder.isValid());
    // The decoder keeps a final lone lead byte back as the start of a character still to come
    // and returns nothing for it; the bytes are all there is, so it stands for U+FFFD.
    qsizetype whole = bytes.size();
    qsizetype at = 0;
    while (at < bytes.size()) {
        at += isCp936LeadByte(bytes[at]) ? 2 : 1;
    }
    if (at > bytes.size()) {
        whole = bytes.size() - 1;
    }
    QString text = decoder.decode(QByteArrayView(bytes.constData(), whole));
    if (whole < bytes.size()) {
        text.append(QChar::ReplacementCharacter);
    }
    return text;
}

}  // namespace platform
