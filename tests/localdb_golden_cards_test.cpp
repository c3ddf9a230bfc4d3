// Cards written by an earlier version of the engine, committed under tests/golden/cards: each
// still reads as BACKUP_FORMAT.md lays it out (sets of version 1 and 2; the chunks of version 2
// decompressed here by libzstd itself), verifies, and restores through the engine's connection to
// the very database it was taken of.
#include "common/Failure.h"
#include "localdb/io/Crc32c.h"
#include "support/BackupStatements.h"
#include "support/CardBytes.h"
#include "support/DatabaseDump.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <zstd.h>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using cardbytes::crcOf;
using cardbytes::u32;
using cardbytes::u64;
using dbcheck::fileBytes;

// Restores run over this connection, so the statement's own connection does not keep the target
// database in use.
const QString kMaster = QStringLiteral("master");

// The page size a database file states in its own header (bytes 16-17, big-endian; 1 for 65536).
std::uint32_t statedPageSize(const QByteArray& database) {
    // The bytes 0x10 0x00 give 4096. 65536 does not fit in 16 bits, so the header stores 1 for it.
    // The casts keep bytes above 0x7F from becoming negative. The caller must pass at least 18
    // bytes.
    const std::uint32_t v = std::uint32_t(static_cast<unsigned char>(database[16])) << 8 |
                            static_cast<unsigned char>(database[17]);
    return v == 1 ? 65536 : v;
}

struct Set {
    QString database;
    // The database's own bytes, already decompressed for version 2, so both versions can be
    // compared with a restored file in the same way.
    QByteArray bytes;
    std::uint32_t pageSize = 0;
    std::uint32_t version = 0;
};

// The database's bytes of one chunk, whose stored bytes are at `at` of `stored` and its index
// entry at `entry`, every field checked on the way.
QByteArray readChunk(const QByteArray& stored, qsizetype at, qsizetype entry,
                     std::uint64_t number) {
    // Offsets in the index count from the start of the set's stored bytes, not from the start of
    // the card.
    EXPECT_EQ(u64(stored, entry), std::uint64_t(at)) << "chunk " << number << " offset";
    const std::uint32_t storedLength = u32(stored, entry + 8);
    const std::uint32_t length = u32(stored, entry + 12);
    EXPECT_GE(storedLength, 1u) << "chunk " << number;
    EXPECT_LE(storedLength, length) << "chunk " << number;
    const QByteArray body = stored.mid(at, storedLength);
    EXPECT_EQ(u32(stored, entry + 16), crcOf(body, 0, body.size())) << "stored checksum";
    QByteArray chunk;
    // Equal lengths mark a chunk that is stored as it is, so it must not go through zstd. A chunk
    // of 16384 bytes stored in 16384 is copied; one stored in 9000 is decompressed.
    if (storedLength == length) {
        chunk = body;
    } else {
        chunk.resize(length);
        const std::size_t n =
            ZSTD_decompress(chunk.data(), length, body.constData(), std::size_t(body.size()));
        // On failure zstd returns an error code, a very large number, so this one comparison
        // catches both an error and a wrong length.
        EXPECT_EQ(n, std::size_t(length)) << "chunk " << number << " decompresses";
    }
    // Taken over the database's bytes, whereas the earlier checksum covers the stored ones. The
    // two differ in what they prove once a chunk is compressed.
    EXPECT_EQ(u32(stored, entry + 20), crcOf(chunk, 0, chunk.size())) << "chunk checksum";
    return chunk;
}

// The database's bytes of a version 2 set's `stored` bytes: the groups as the group index before
// the footer lists them, each group's chunks (their stored bytes one after the other) and then its
// index block, every chunk checked on the way.
QByteArray readChunks(const QByteArray& stored, std::uint64_t databaseLength) {
    QByteArray out;
    if (stored.size() < 32) {
        ADD_FAILURE() << "no index footer";
        return out;
    }
    const qsizetype footer = stored.size() - 32;
    EXPECT_EQ(stored.mid(footer, 8), QByteArray("LDBINDEX"));
    const std::uint64_t count = u64(stored, footer + 8);
    const std::uint32_t chunkSize = u32(stored, footer + 16);
    const std::uint32_t perGroup = u32(stored, footer + 20);
    EXPECT_EQ(chunkSize, 16384u) << "chunk size";
    EXPECT_EQ(perGroup, 1024u) << "group size";
    EXPECT_EQ(u32(stored, footer + 24), 0u) << "reserved";
    // The EXPECT checks above do not stop the function, and both values are divisors below.
    if (chunkSize == 0 || perGroup == 0) {
        ADD_FAILURE() << "no chunk or group size";
        return out;
    }
    // Rounds up: 40000 bytes give (40000 + 16383) / 16384 = 3 chunks, and an empty database gives
    // none.
    EXPECT_EQ(count, (databaseLength + chunkSize - 1) / chunkSize) << "number of chunks";
    const std::uint64_t groups = (count + perGroup - 1) / perGroup;
    // The group index has 24 bytes for each group and ends where the footer begins, so its start
    // is found by counting back.
    const qsizetype groupIndexAt = footer - qsizetype(groups) * 24;
    if (groupIndexAt < 0) {
        ADD_FAILURE() << "group index larger than the set";
        return out;
    }
    // One checksum covers the group index together with the footer's first 28 bytes, that is, all
    // of the footer but the checksum itself.
    EXPECT_EQ(u32(stored, footer + 28), crcOf(stored, groupIndexAt, qsizetype(groups) * 24 + 28))
        << "footer checksum";
    qsizetype at = 0;  // where the next chunk's stored bytes begin
    std::uint64_t number = 0;
    for (std::uint64_t g = 0; g < groups; ++g) {
        const qsizetype group = groupIndexAt + qsizetype(g) * 24;
        const auto blockAt = qsizetype(u64(stored, group));
        const std::uint32_t inGroup = u32(stored, group + 8);
        // Every group but the last must be full. With 1025 chunks the first group has 1024 and the
        // second has 1.
        EXPECT_EQ(inGroup, g + 1 < groups ? perGroup : count - g * perGroup) << "group " << g;
        EXPECT_EQ(u32(stored, group + 20), 0u) << "reserved";
        const qsizetype blockLength = qsizetype(inGroup) * 24;
        // Checked before the block is read: it may not begin before the chunks already passed, nor
        // run into the group index.
        if (blockAt < at || blockAt + blockLength > groupIndexAt) {
            ADD_FAILURE() << "group " << g << "'s index block out of its place";
            return out;
        }
        EXPECT_EQ(u32(stored, group + 12), crcOf(stored, blockAt, blockLength))
            << "group " << g << "'s block checksum";
        QByteArray groupBytes;
        for (std::uint32_t i = 0; i < inGroup; ++i, ++number) {
            const qsizetype entry = blockAt + qsizetype(i) * 24;
            // Has to come before readChunk, whose mid call would quietly return fewer bytes for a
            // length that goes past the end.
            if (at + qsizetype(u32(stored, entry + 8)) > blockAt) {
                ADD_FAILURE() << "chunk " << number << " runs into its group's index block";
                return out;
            }
            const QByteArray chunk = readChunk(stored, at, entry, number);
            // Only the last chunk of the whole set may be shorter than the chunk size.
            if (number + 1 < count) {
                EXPECT_EQ(std::uint64_t(chunk.size()), chunkSize) << "chunk " << number;
            }
            groupBytes += chunk;
            at += qsizetype(u32(stored, entry + 8));
        }
        EXPECT_EQ(at, blockAt) << "group " << g << "'s block follows its last chunk";
        EXPECT_EQ(u32(stored, group + 16), crcOf(groupBytes, 0, groupBytes.size()))
            << "group " << g << "'s checksum of its database bytes";
        out += groupBytes;
        // The next group's chunks begin right behind this group's index block. Together with the
        // checks on where blocks lie, this leaves no unexplained bytes in the set.
        at = blockAt + blockLength;
    }
    EXPECT_EQ(at, groupIndexAt) << "the group index follows the last index block";
    EXPECT_EQ(std::uint64_t(out.size()), databaseLength);
    return out;
}

// Reads the card block by block as the format lays it out, checking every field on the way.
std::vector<Set> readCard(const QByteArray& card) {
    std::vector<Set> sets;
    if (card.size() < 32) {
        ADD_FAILURE() << "no media header";
        return sets;
    }
    EXPECT_EQ(card.left(8), QByteArray("LDBMEDIA"));
    EXPECT_EQ(u32(card, 8), 1u) << "media header version";
    EXPECT_EQ(u32(card, 12), 32u) << "media header size";
    EXPECT_EQ(u32(card, 24), 0u) << "reserved";
    EXPECT_EQ(u32(card, 28), crcOf(card, 0, 28)) << "media header checksum";
    for (qsizetype at = 32; at < card.size();) {
        const qsizetype number = qsizetype(sets.size()) + 1;
        // 44 bytes are the version 1 fixed part of 40 and the checksum of 4, the least a set
        // header can take, and enough for the fields read before the set's full extent is known.
        if (card.size() - at < 44) {
            ADD_FAILURE() << "set " << number << " cut short";
            break;
        }
        EXPECT_EQ(card.mid(at, 8), QByteArray("LDBSETHD")) << "set " << number;
        const std::uint32_t version = u32(card, at + 12);
        EXPECT_TRUE(version == 1 || version == 2) << "set format version " << version;
        const qsizetype fixedSize = version == 2 ? 48 : 40;
        const std::uint32_t nameLength = u32(card, at + 36);
        // For the name "sales" this is 40 + 4 + 5 = 49 bytes in version 1 and 48 + 4 + 5 = 57 in
        // version 2.
        const qsizetype headerSize = fixedSize + 4 + qsizetype(nameLength);
        EXPECT_EQ(u32(card, at + 8), std::uint32_t(headerSize)) << "set header size";
        const std::uint64_t length = u64(card, at + 16);
        const qsizetype trailerAt = at + headerSize + qsizetype(length);
        // Reading stops here, since the place of the next set follows from these lengths and would
        // be meaningless if they are wrong.
        if (nameLength > 4096 || trailerAt + 32 > card.size()) {
            ADD_FAILURE() << "set " << number << " runs past the card's end";
            break;
        }
        EXPECT_GT(std::int64_t(u64(card, at + 24)), 0) << "time the backup began";
        EXPECT_EQ(u32(card, at + headerSize - 4), crcOf(card, at, headerSize - 4))
            << "set header checksum";
        // The header's length counts stored bytes. In version 2 the length of the database itself
        // is a separate field at byte 40, which readChunks compares its result with.
        const QByteArray stored = card.mid(at + headerSize, qsizetype(length));
        Set set{QString::fromUtf8(card.mid(at + fixedSize, nameLength)),
                version == 2 ? readChunks(stored, u64(card, at + 40)) : stored, u32(card, at + 32),
                version};
        // A set of an empty database has no SQLite header to take a page size from, so the field
        // must be 0.
        if (set.bytes.isEmpty()) {
            EXPECT_EQ(set.pageSize, 0u);
        } else {
            // The length is given because the signature's sixteenth byte is a NUL, at which a
            // plain C string would end.
            EXPECT_TRUE(set.bytes.startsWith(QByteArray("SQLite format 3\0", 16)));
            EXPECT_EQ(set.pageSize, statedPageSize(set.bytes));
        }

        EXPECT_EQ(card.mid(trailerAt, 8), QByteArray("LDBSETOK")) << "set " << number;
        EXPECT_EQ(u64(card, trailerAt + 8), length) << "trailer's length";
        // Covers the database's bytes and not the stored ones, so for version 2 it also checks the
        // chunks as put back together.
        EXPECT_EQ(u32(card, trailerAt + 16), crcOf(set.bytes, 0, set.bytes.size()))
            << "database bytes' checksum";
        // Repeating the header's checksum ties the trailer to this very header.
        EXPECT_EQ(u32(card, trailerAt + 20), crcOf(card, at, headerSize)) << "header's checksum";
        EXPECT_EQ(u32(card, trailerAt + 24), 0u) << "reserved";
        EXPECT_EQ(u32(card, trailerAt + 28), crcOf(card, trailerAt, 28)) << "trailer checksum";
        sets.push_back(set);
        at = trailerAt + 32;
    }
    return sets;
}

struct Case {
    // Both the directory under the golden cards and the name of the test, so it keeps to letters,
    // digits and underscores even where the database's name does not.
    const char* folder;
    const char* database;
    std::vector<std::uint32_t> versions;  // of its sets, in order
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.folder;
}

class GoldenCard : public testing::TestWithParam<Case> {
protected:
    QString golden(const char* file) const {
        return QDir(QStringLiteral(GOLDEN_CARDS_DIR))
            .filePath(QLatin1StringView(GetParam().folder) + u'/' + QLatin1StringView(file));
    }

    LocalDbInstance instance;
};

TEST_P(GoldenCard, ReadsVerifiesAndRestores) {
    const Case& c = GetParam();
    const QString database = QString::fromUtf8(c.database);
    const QByteArray bytes = fileBytes(golden("card"));
    const QByteArray expected = fileBytes(golden("expected.txt"));
    ASSERT_FALSE(bytes.isEmpty() || expected.isEmpty()) << "no golden card in " << c.folder;

    const std::vector<Set> sets = readCard(bytes);
    // An ASSERT, because the loop below reads c.versions by the index of the set, and sets.front()
    // later needs at least one set.
    ASSERT_EQ(sets.size(), c.versions.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].database, database);
        EXPECT_EQ(sets[i].version, c.versions[i]) << "set " << i + 1;
    }

    // The engine reads a copy: the committed card stays as it is whatever happens.
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_TRUE(QFile::copy(golden("card"), card));
    const auto master = instance.connect(kMaster);
    try {
        master->execute(
            QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1").arg(dbcheck::literal(card)), {},
            30);
        // Names file 1 even for cards with two sets: without a set number in the statement, the
        // first one is meant.
        EXPECT_EQ(master->messages(),
                  QStringList{QStringLiteral("The backup set on file 1 is valid.")});
        master->execute(restoreSql(database, card), {}, 30);
    } catch (const Failure& f) {
        FAIL() << f.what();
    }
    const Set& first = sets.front();
    // A set of an empty database has page size 0, so the division is skipped and 0 pages are
    // expected. Otherwise 8192 bytes in pages of 4096 make 2.
    const long long pages = first.pageSize ? first.bytes.size() / first.pageSize : 0;
    // Stops the test here when there are no messages, since front() on an empty list is undefined.
    ASSERT_FALSE(master->messages().isEmpty());
    EXPECT_EQ(master->messages().front(),
              QStringLiteral("Processed %1 pages for database '%2', file '%2' on file 1.")
                  .arg(pages)
                  .arg(database));

    const QString restored = instance.databaseFile(database);
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message instead of two whole
    // database files.
    EXPECT_TRUE(fileBytes(restored) == first.bytes) << "the restored file is not the first set";
    // The dump compares the content with a text kept beside the card, so it does not depend on
    // this file's own reading of the format.
    EXPECT_EQ(dumpDatabase(restored).toStdString(), expected.toStdString());
    EXPECT_EQ(dbcheck::integrityCheck(restored), u"ok");
}

// The numbers are the versions of the sets in order. The card with {1, 2} shows that a version 2
// set can follow a version 1 set, and that the restore still takes the first.
INSTANTIATE_TEST_SUITE_P(
    Cards, GoldenCard,
    testing::Values(Case{"one_set", "sales", {1}}, Case{"two_sets", "账套01", {1, 1}},
                    Case{"wal", "ledger", {1}}, Case{"rollback_journal", "stock", {1}},
                    Case{"empty", "nothing", {1}}, Case{"v2_one_set", "sales", {2}},
                    Case{"v2_chunks", "订单库", {2}}, Case{"v2_two_sets", "账套01", {2, 2}},
                    Case{"v1_then_v2", "sales", {1, 2}}, Case{"v2_empty", "nothing", {2}},
                    Case{"v2_groups", "archive", {2}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.folder); });

}  // namespace
