#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The blocks of the backup file (see BACKUP_FORMAT.md): the media header at the start of the
// file, then backup sets, each a set header, the database's bytes and a set trailer. Only the
// encoding and checking of the blocks lives here; MediaReader and the operations do the I/O.
namespace localdb::format {

// The media header keeps version 1 whatever its sets hold: each set names its own version, so
// that sets of both kinds may follow one another in one card.
constexpr std::uint32_t kMediaVersion = 1;
// A set of the database's bytes as they are, and one of them in compressed chunks.
constexpr std::uint32_t kRawSetVersion = 1;
constexpr std::uint32_t kChunkedSetVersion = 2;
constexpr std::size_t kMediaHeaderSize = 32;
constexpr std::size_t kSetHeaderFixedSize = 40;         // before the name, version 1
constexpr std::size_t kChunkedSetHeaderFixedSize = 48;  // before the name, version 2
constexpr std::size_t kSetTrailerSize = 32;
constexpr std::uint32_t kMaxNameBytes = 4096;

QByteArray encodeMediaHeader(std::int64_t createdMs);
bool isMediaHeader(const QByteArray& bytes);  // magic, version and checksum all good

struct SetHeader {
    std::uint32_t version = kRawSetVersion;
    // The length of the set's stored bytes, between its header and its trailer.
    std::uint64_t dataLength = 0;
    // The length of the database the set holds: dataLength again in version 1.
    std::uint64_t databaseLength = 0;
    std::int64_t startedMs = 0;  // when the backup began, ms since 1970-01-01 UTC
    std::uint32_t pageSize = 0;  // of the database; 0 for an empty one
    QString database;
};

QByteArray encodeSetHeader(const SetHeader& header);

// The fixed part of a set header (its first kSetHeaderFixedSize bytes, whatever its version),
// checked for its magic and version: how many bytes the whole
// header takes (fixed part, name and checksum), or nullopt when these are not a set header.
std::optional<std::size_t> setHeaderSize(const QByteArray& fixedPart);
// The whole header, checksum included; nullopt when it does not check out.
std::optional<SetHeader> decodeSetHeader(const QByteArray& bytes);

struct SetTrailer {
    std::uint64_t dataLength = 0;
    std::uint32_t dataCrc = 0;    // CRC-32C of the database's bytes (as they were, in version 2)
    std::uint32_t headerCrc = 0;  // CRC-32C of the whole set header, tying the two together
};

QByteArray encodeSetTrailer(const SetTrailer& trailer);
std::optional<SetTrailer> decodeSetTrailer(const QByteArray& bytes);

}  // namespace localdb::format
