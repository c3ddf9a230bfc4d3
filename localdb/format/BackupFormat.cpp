/*
 * Builds and checks the media header, set header and set trailer as byte arrays, without doing any
 * I/O. Encoders append their fields in a fixed order, least significant byte first, and finish
 * with a CRC-32C of all the bytes before it. Decoders check size, magic and that checksum before
 * they hand out a field, and answer with false or nullopt otherwise. The offsets they read at are
 * literal numbers that must match the order of the encoder's appends, so the two change together.
 */
#include "localdb/format/BackupFormat.h"

#include "localdb/io/Crc32c.h"

#include <cstring>

namespace localdb::format {
namespace {

constexpr char kMediaMagic[8] = {'L', 'D', 'B', 'M', 'E', 'D', 'I', 'A'};
constexpr char kSetMagic[8] = {'L', 'D', 'B', 'S', 'E', 'T', 'H', 'D'};
constexpr char kTrailerMagic[8] = {'L', 'D', 'B', 'S', 'E', 'T', 'O', 'K'};

void put32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void put64(QByteArray& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint32_t get32(const QByteArray& in, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= std::uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    return v;
}

std::uint64_t get64(const QByteArray& in, qsizetype at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    return v;
}

bool hasMagic(const QByteArray& in, const char (&magic)[8]) {
    return in.size() >= 8 && std::memcmp(in.constData(), magic, 8) == 0;
}

std::uint32_t crcOf(const QByteArray& bytes, qsizetype length) {
    return io::crc32c(0, bytes.constData(), static_cast<std::size_t>(length));
}

void sealWithCrc(QByteArray& block) {
    put32(block, crcOf(block, block.size()));
}

// The size test comes first because the checksum is read at size - 4, which would be negative for
// a shorter block.
bool sealIsGood(const QByteArray& block) {
    return block.size() >= 4 && get32(block, block.size() - 4) == crcOf(block, block.size() - 4);
}

// The two versions differ by the eight bytes of databaseLength, so the name starts at 40 or at 48.
std::size_t fixedSizeOf(std::uint32_t version) {
    return version == kChunkedSetVersion ? kChunkedSetHeaderFixedSize : kSetHeaderFixedSize;
}

}  // namespace

QByteArray encodeMediaHeader(std::int64_t createdMs) {
    QByteArray out(kMediaMagic, 8);
    put32(out, kMediaVersion);
    put32(out, kMediaHeaderSize);
    put64(out, static_cast<std::uint64_t>(createdMs));
    // A zero word fills the block: 8 + 4 + 4 + 8 + 4 and the checksum's 4 make the 32 bytes that
    // isMediaHeader demands.
    put32(out, 0);
    sealWithCrc(out);
    return out;
}

bool isMediaHeader(const QByteArray& bytes) {
    return bytes.size() == qsizetype(kMediaHeaderSize) && hasMagic(bytes, kMediaMagic) &&
           get32(bytes, 8) == kMediaVersion && get32(bytes, 12) == kMediaHeaderSize &&
           sealIsGood(bytes);
}

QByteArray encodeSetHeader(const SetHeader& header) {
    const QByteArray name = header.database.toUtf8();
    QByteArray out(kSetMagic, 8);
    // The size counts the name's UTF-8 bytes and the checksum: a version 1 header with a four-byte
    // name says 40 + 4 + 4 = 48.
    put32(out, static_cast<std::uint32_t>(fixedSizeOf(header.version) + name.size() + 4));
    put32(out, header.version);
    put64(out, header.dataLength);
    put64(out, static_cast<std::uint64_t>(header.startedMs));
    put32(out, header.pageSize);
    put32(out, static_cast<std::uint32_t>(name.size()));
    if (header.version == kChunkedSetVersion) {
        put64(out, header.databaseLength);
    }
    out += name;
    sealWithCrc(out);
    return out;
}

// Needs only the first 40 bytes, as each field it reads lies below that in both versions. A caller
// can thus learn how much to read before the checksum, at the very end, can be tested.
std::optional<std::size_t> setHeaderSize(const QByteArray& fixedPart) {
    if (fixedPart.size() < qsizetype(kSetHeaderFixedSize) || !hasMagic(fixedPart, kSetMagic)) {
        return std::nullopt;
    }
    const std::uint32_t version = get32(fixedPart, 12);
    if (version != kRawSetVersion && version != kChunkedSetVersion) {
        return std::nullopt;
    }
    const std::uint32_t nameBytes = get32(fixedPart, 36);
    const std::uint32_t size = get32(fixedPart, 8);
    // The name's length is bounded before it enters the sum, and the stated size must agree with
    // it, so the result is at most 48 + 4096 + 4 = 4148 bytes.
    if (nameBytes > kMaxNameBytes || size != fixedSizeOf(version) + nameBytes + 4) {
        return std::nullopt;
    }
    return size;
}

std::optional<SetHeader> decodeSetHeader(const QByteArray& bytes) {
    const auto size = setHeaderSize(bytes);
    if (!size || bytes.size() != qsizetype(*size) || !sealIsGood(bytes)) {
        return std::nullopt;
    }
    SetHeader h;
    h.version = get32(bytes, 12);
    h.dataLength = get64(bytes, 16);
    // Version 1 has no such field, and its name already begins at offset 40.
    h.databaseLength = h.version == kChunkedSetVersion ? get64(bytes, 40) : h.dataLength;
    h.startedMs = static_cast<std::int64_t>(get64(bytes, 24));
    h.pageSize = get32(bytes, 32);
    h.database = QString::fromUtf8(bytes.mid(qsizetype(fixedSizeOf(h.version)), get32(bytes, 36)));
    return h;
}

QByteArray encodeSetTrailer(const SetTrailer& trailer) {
    QByteArray out(kTrailerMagic, 8);
    put64(out, trailer.dataLength);
    put32(out, trailer.dataCrc);
    put32(out, trailer.headerCrc);
    put32(out, 0);
    sealWithCrc(out);
    return out;
}

std::optional<SetTrailer> decodeSetTrailer(const QByteArray& bytes) {
    if (bytes.size() != qsizetype(kSetTrailerSize) || !hasMagic(bytes, kTrailerMagic) ||
        !sealIsGood(bytes)) {
        return std::nullopt;
    }
    // These offsets follow encodeSetTrailer: 8 for the magic, then 8, 4 and 4 bytes. The zero word
    // at 24 is covered by the checksum but not looked at by itself.
    return SetTrailer{get64(bytes, 8), get32(bytes, 16), get32(bytes, 20)};
}

}  // namespace localdb::format
