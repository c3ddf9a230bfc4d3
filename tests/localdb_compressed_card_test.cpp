// Cards of compressed sets (version 2): they restore to the very bytes backed up, sit in one card
// beside raw sets (version 1) in any order, keep incompressible data at its size, hold every
// chunk that shrinks compressed on any device and beside busy processors, hold compressible data
// after a long run of random bytes compressed, refuse a damaged chunk on verify and restore alike
// (a damaged index block of a set of several groups too), and verify with no room for a copy
// anywhere.
#include "common/Failure.h"
#include "localdb/io/Crc32c.h"
#include "support/BackupStatements.h"
#include "support/CardBytes.h"
#include "support/LocalDbInstance.h"
#include "support/ScopedEnv.h"
#include "support/SlowDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zstd.h>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using cardbytes::crcOf;
using cardbytes::put32;
using cardbytes::u32;
using cardbytes::u64;
using dbcheck::fileBytes;
using localdb::operations::Compression;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

// Where a set lies in a card, read from its header.
struct SetPlace {
    std::uint32_t version = 0;
    qsizetype data = 0;  // its stored bytes
    qsizetype stored = 0;
    qsizetype end = 0;  // past its trailer
};

std::vector<SetPlace> setsOf(const QByteArray& card) {
    std::vector<SetPlace> sets;
    for (qsizetype at = 32; at + 44 <= card.size();) {
        SetPlace s;
        s.version = u32(card, at + 12);
        s.data = at + qsizetype(u32(card, at + 8));
        s.stored = qsizetype(u64(card, at + 16));
        s.end = s.data + s.stored + 32;
        sets.push_back(s);
        at = s.end;
    }
    return sets;
}

// A group of a version 2 set, from its entry in the group index.
struct GroupPlace {
    qsizetype entry = 0;  // of its group index entry in the card
    qsizetype block = 0;  // of its index block in the card
    std::uint32_t count = 0;
};

// Where a set's index footer and group index lie in the card.
qsizetype footerOf(const SetPlace& set) {
    return set.data + set.stored - 32;
}

std::vector<GroupPlace> groupsOf(const QByteArray& card, const SetPlace& set) {
    const qsizetype footer = footerOf(set);
    const auto count = qsizetype(u64(card, footer + 8));
    const auto perGroup = qsizetype(u32(card, footer + 20));
    const qsizetype groups = (count + perGroup - 1) / perGroup;
    std::vector<GroupPlace> places;
    for (qsizetype g = 0; g < groups; ++g) {
        const qsizetype entry = footer - (groups - g) * 24;
        places.push_back({entry, set.data + qsizetype(u64(card, entry)), u32(card, entry + 8)});
    }
    return places;
}

// A chunk of a version 2 set, from its index entry.
struct ChunkPlace {
    qsizetype entry = 0;  // of its index entry in the card
    qsizetype at = 0;     // of its stored bytes in the card
    std::uint32_t stored = 0;
    std::uint32_t length = 0;
};

std::uint32_t chunkSizeOf(const QByteArray& card, const SetPlace& set) {
    return u32(card, footerOf(set) + 16);
}

// An unsigned number of `size` bytes of a database file, in its big-endian byte order.
std::uint32_t bigEndian(const QByteArray& database, qsizetype at, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
        v = v << 8 | std::uint8_t(database[at + i]);
    }
    return v;
}

// The page size a database's header states.
std::uint32_t pageSizeOf(const QByteArray& database) {
    const std::uint32_t stated = bigEndian(database, 16, 2);
    return stated == 1 ? 65536 : stated;
}

std::vector<ChunkPlace> chunksOf(const QByteArray& card, const SetPlace& set) {
    std::vector<ChunkPlace> chunks;
    for (const GroupPlace& group : groupsOf(card, set)) {
        for (qsizetype i = 0; i < qsizetype(group.count); ++i) {
            const qsizetype entry = group.block + i * 24;
            chunks.push_back({entry, set.data + qsizetype(u64(card, entry)), u32(card, entry + 8),
                              u32(card, entry + 12)});
        }
    }
    return chunks;
}

// The index's checksums taken again over its entries as they now are: each block's in the group
// index, then the footer's over the group index.
// How a card of one set stored the chunks of `database` that zstd alone halves: what a card
// that compresses every chunk that shrinks must hold compressed.
struct ChunkTally {
    std::size_t chunks = 0;
    std::size_t chunkSize = 0;
    std::size_t compressible = 0;  // chunks zstd -1 halves
    std::size_t keptRaw = 0;       // of those, stored as they are
    std::size_t stored = 0;        // the stored bytes of every chunk
};

ChunkTally tallyChunks(const QByteArray& card, const QByteArray& database) {
    ChunkTally tally;
    const std::vector<SetPlace> sets = setsOf(card);
    EXPECT_EQ(sets.size(), 1u);
    if (sets.size() != 1) {
        return tally;
    }
    const std::uint32_t chunkSize = chunkSizeOf(card, sets[0]);
    const std::vector<ChunkPlace> chunks = chunksOf(card, sets[0]);
    EXPECT_EQ(qsizetype(chunks.size()) * chunkSize, database.size());
    tally.chunks = chunks.size();
    tally.chunkSize = chunkSize;
    std::vector<char> out(ZSTD_compressBound(chunkSize));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const QByteArray original = database.mid(qsizetype(i) * chunkSize, chunkSize);
        const std::size_t packed = ZSTD_compress(out.data(), out.size(), original.constData(),
                                                 std::size_t(original.size()), 1);
        tally.stored += chunks[i].stored;
        if (!ZSTD_isError(packed) && packed <= chunkSize / 2) {
            ++tally.compressible;
            tally.keptRaw += chunks[i].stored == chunks[i].length;
        }
    }
    return tally;
}

void resealIndex(QByteArray& card, const SetPlace& set) {
    const std::vector<GroupPlace> groups = groupsOf(card, set);
    for (const GroupPlace& group : groups) {
        put32(card, group.entry + 12, crcOf(card, group.block, qsizetype(group.count) * 24));
    }
    const qsizetype footer = footerOf(set);
    const qsizetype groupIndex = qsizetype(groups.size()) * 24;
    put32(card, footer + 28, crcOf(card, footer - groupIndex, groupIndex + 28));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString verifySql(const QString& path) {
    return QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1").arg(dbcheck::literal(path));
}

bool exec(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// ---- Round trips ---------------------------------------------------------------------------

// A compressible database of pages of `pageSize` bytes.
void pagesOf(const LocalDbInstance& instance, int pageSize) {
    instance.makeCompressibleDatabase(kSales, 40000);
    const QByteArray sql = "PRAGMA page_size = " + QByteArray::number(pageSize) + "; VACUUM";
    ASSERT_TRUE(exec(instance.databaseFile(kSales), sql.constData()));
    ASSERT_EQ(pageSizeOf(fileBytes(instance.databaseFile(kSales))), std::uint32_t(pageSize));
}

struct RoundTrip {
    const char* label;
    std::function<void(const LocalDbInstance&)> make;
    std::size_t leastChunks;
    // Largest size of the card over the database's.
    double mostRatio;
    // Whether some chunk must be compressed; how many of the chunks at least must be stored as
    // they are.
    bool someCompressed;
    double leastRawShare;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.label;
}

class CompressedRoundTrip : public testing::TestWithParam<std::tuple<Compression, RoundTrip>> {};

TEST_P(CompressedRoundTrip, RestoresTheBytesBackedUp) {
    const RoundTrip& c = std::get<1>(GetParam());
    LocalDbInstance instance;
    instance.setCompression(std::get<0>(GetParam()));
    c.make(instance);
    const QByteArray database = fileBytes(instance.databaseFile(kSales));
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());

    const QByteArray bytes = fileBytes(card);
    const std::vector<SetPlace> sets = setsOf(bytes);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].version, 2u);
    ASSERT_EQ(sets[0].end, bytes.size());
    const std::vector<ChunkPlace> chunks = chunksOf(bytes, sets[0]);
    EXPECT_GE(chunks.size(), c.leastChunks);
    // A chunk is a page of the database, or 4 KiB of smaller pages.
    const std::uint32_t chunkSize = chunkSizeOf(bytes, sets[0]);
    EXPECT_EQ(chunkSize, std::max<std::uint32_t>(pageSizeOf(database), 4096));
    EXPECT_EQ(u32(bytes, footerOf(sets[0]) + 20), (16u << 20) / chunkSize) << "group size";
    // Each chunk's stored bytes right after the one's before, or after its group's index block;
    // a chunk stored as it is holds the database's very bytes.
    std::size_t compressed = 0;
    std::size_t number = 0;
    qsizetype next = sets[0].data;
    for (const GroupPlace& group : groupsOf(bytes, sets[0])) {
        for (std::uint32_t i = 0; i < group.count; ++i, ++number) {
            const ChunkPlace& chunk = chunks[number];
            EXPECT_EQ(chunk.at, next) << "chunk " << number;
            if (chunk.stored < chunk.length) {
                ++compressed;
            } else {
                EXPECT_TRUE(bytes.mid(chunk.at, chunk.length) ==
                            database.mid(qsizetype(number) * chunkSize, chunk.length))
                    << "chunk " << number << " stored as it is";
            }
            next = chunk.at + qsizetype(chunk.stored);
        }
        EXPECT_EQ(group.block, next) << "a group's index block after its last chunk";
        next = group.block + qsizetype(group.count) * 24;
    }
    if (c.someCompressed) {
        EXPECT_GT(compressed, 0u);
    }
    EXPECT_GE(double(chunks.size() - compressed), c.leastRawShare * double(chunks.size()));
    EXPECT_LE(double(bytes.size()), c.mostRatio * double(database.size()));

    EXPECT_EQ(instance.run(kMaster, verifySql(card)), std::string());
    ASSERT_TRUE(exec(instance.databaseFile(kSales), "DELETE FROM t WHERE id % 3 = 0"));
    ASSERT_EQ(instance.run(kMaster, restoreSql(kSales, card)), std::string());
    EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == database);
}

INSTANTIATE_TEST_SUITE_P(
    Databases, CompressedRoundTrip,
    testing::Combine(
        testing::Values(Compression::On, Compression::Always),
        testing::Values(
            RoundTrip{"one_chunk", [](auto& i) { i.makeCompressibleDatabase(kSales, 300); }, 1, 0.6,
                      true, 0},
            RoundTrip{"many_chunks", [](auto& i) { i.makeCompressibleDatabase(kSales, 40000); }, 8,
                      0.8, true, 0},
            // Random bytes that fill their pages do not shrink: the chunks go in as they
            // are, and the card is hardly larger than the database.
            RoundTrip{"incompressible", [](auto& i) { i.makeDatabase(kSales, 3000, 1000); }, 8,
                      1.01, false, 0.9},
            RoundTrip{"write_ahead_log", [](auto& i) { i.makeDatabase(kSales, 300, 100, true); }, 1,
                      1.01, false, 0},
            // Pages smaller than 4 KiB go four to a chunk; a page of 64 KiB is a chunk.
            RoundTrip{"small_pages", [](auto& i) { pagesOf(i, 1024); }, 8, 0.8, true, 0},
            RoundTrip{"large_pages", [](auto& i) { pagesOf(i, 65536); }, 4, 0.8, true, 0})),
    [](const testing::TestParamInfo<std::tuple<Compression, RoundTrip>>& info) {
        return std::string(std::get<0>(info.param) == Compression::Always ? "always_"
                                                                          : "default_") +
               std::get<1>(info.param).label;
    });

// ---- Sets of both versions in one card -----------------------------------------------------

struct Mix {
    const char* label;
    std::vector<Compression> sets;
};

class MixedCard : public testing::TestWithParam<Mix> {};

TEST_P(MixedCard, EverySetCountsAndTheFirstRestores) {
    LocalDbInstance instance;
    instance.makeCompressibleDatabase(kSales, 5000);
    const QString card = instance.card(QStringLiteral("mixed"));
    QByteArray first;
    for (const Compression compression : GetParam().sets) {
        if (first.isEmpty()) {
            first = fileBytes(instance.databaseFile(kSales));
        }
        instance.setCompression(compression);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
        ASSERT_TRUE(exec(instance.databaseFile(kSales),
                         "INSERT INTO t(payload) SELECT payload || ' 再' FROM t WHERE id < 500"));
    }

    const std::vector<SetPlace> sets = setsOf(fileBytes(card));
    ASSERT_EQ(sets.size(), GetParam().sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].version, GetParam().sets[i] == Compression::On ? 2u : 1u) << i;
    }
    EXPECT_EQ(instance.run(kMaster, verifySql(card)), std::string());
    ASSERT_EQ(instance.run(kMaster, restoreSql(kSales, card)), std::string());
    EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == first);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, MixedCard,
    testing::Values(Mix{"raw_then_compressed", {Compression::Off, Compression::On}},
                    Mix{"compressed_then_raw", {Compression::On, Compression::Off}},
                    Mix{"compressed_raw_compressed",
                        {Compression::On, Compression::Off, Compression::On}}),
    [](const testing::TestParamInfo<Mix>& info) { return std::string(info.param.label); });

// ---- Every chunk that shrinks is compressed --------------------------------------------------

// Runs of pages that compress well between longer runs that do not, on a fast disk, a slow one,
// and with every processor busy with another program's work: the card's chunks of the pages
// that compress are all compressed, whatever the device and however busy the machine.
enum class Beside { Nothing, SlowDisk, BusyProcessors };

class CompressiblePagesAmongIncompressible : public testing::TestWithParam<Beside> {};

// Spins on every processor until it is destroyed.
class BusyLoops {
public:
    BusyLoops() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyLoops() {
        stop_ = true;
        for (std::thread& t : threads_) {
            t.join();
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

TEST_P(CompressiblePagesAmongIncompressible, AreAllCompressed) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 1);
    // 1.5 MiB of random bytes, then 48 KiB of text, twelve times over.
    ASSERT_TRUE(exec(instance.databaseFile(kSales),
                     "CREATE TABLE m(id INTEGER PRIMARY KEY, b BLOB);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 24) "
                     "INSERT INTO m SELECT i, CASE WHEN i % 2 = 1 THEN randomblob(1572864) ELSE "
                     "CAST(replace(hex(zeroblob(24576)), '00', printf('订单 %d;', i)) AS BLOB) "
                     "END FROM n;"));
    const QByteArray database = fileBytes(instance.databaseFile(kSales));
    const QString card = instance.card(QStringLiteral("card"));
    {
        std::unique_ptr<SlowDisk> slow;
        std::unique_ptr<BusyLoops> busy;
        if (GetParam() == Beside::SlowDisk) {
            slow = std::make_unique<SlowDisk>(3000);
        } else if (GetParam() == Beside::BusyProcessors) {
            busy = std::make_unique<BusyLoops>();
        }
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card), 600), std::string());
    }

    const ChunkTally tally = tallyChunks(fileBytes(card), database);
    EXPECT_GE(tally.compressible, 12u * 12u) << "48 KiB of text, twelve times";
    EXPECT_LT(tally.compressible, tally.chunks / 4) << "the random bytes are most of the database";
    EXPECT_EQ(tally.keptRaw, 0u) << "of " << tally.compressible << " chunks that compress";
    EXPECT_LT(tally.stored, std::size_t(database.size()))
        << "the card is smaller than the database";
    ASSERT_EQ(instance.run(kMaster, restoreSql(kSales, card)), std::string());
    EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == database);
}

INSTANTIATE_TEST_SUITE_P(Devices, CompressiblePagesAmongIncompressible,
                         testing::Values(Beside::Nothing, Beside::SlowDisk, Beside::BusyProcessors),
                         [](const testing::TestParamInfo<Beside>& info) {
                             switch (info.param) {
                                 case Beside::Nothing:
                                     return std::string("fast_disk");
                                 case Beside::SlowDisk:
                                     return std::string("slow_disk");
                                 case Beside::BusyProcessors:
                                     break;
                             }
                             return std::string("busy_processors");
                         });

// ---- Compressible data after a long run that does not shrink --------------------------------

// 2 MiB of random bytes, then 2 MiB that compress: text, whose repeats a glance at a chunk finds,
// or a random block of 1021 bytes over and over, whose repeats lie where a glance at every 16th
// byte never looks and only a try of the chunk finds. The chunks of the second part are
// compressed, but for the few stored as they are before a try finds them: compression is not
// given up for the rest of the file after a run of chunks that did not shrink.
struct AfterRandom {
    const char* label;
    std::function<QByteArray()> compressible;
    // Of the chunks zstd halves, at most this part stored as they are.
    double mostKeptRawShare;
};

void PrintTo(const AfterRandom& c, std::ostream* os) {
    *os << c.label;
}

QByteArray randomBytes(qsizetype size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(random() & 0xff);
    }
    return bytes;
}

constexpr qsizetype kPartBytes = qsizetype(2) << 20;

// Table m(id, b) with the two parts as its two rows, one after the other in the file.
void insertParts(const QString& file, const QByteArray& first, const QByteArray& second) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE m(id INTEGER PRIMARY KEY, b BLOB)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO m(b) VALUES (?)", -1, &insert, nullptr),
              SQLITE_OK);
    for (const QByteArray* part : {&first, &second}) {
        sqlite3_bind_blob(insert, 1, part->constData(), int(part->size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

class CompressibleAfterRandom : public testing::TestWithParam<AfterRandom> {};

TEST_P(CompressibleAfterRandom, IsCompressed) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 1);
    insertParts(instance.databaseFile(kSales), randomBytes(kPartBytes, 7),
                GetParam().compressible());
    const QByteArray database = fileBytes(instance.databaseFile(kSales));
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card), 600), std::string());

    const ChunkTally tally = tallyChunks(fileBytes(card), database);
    EXPECT_GE(tally.compressible,
              std::size_t(kPartBytes) / std::max<std::size_t>(tally.chunkSize, 1) * 9 / 10);
    EXPECT_LE(double(tally.keptRaw), GetParam().mostKeptRawShare * double(tally.compressible))
        << "of " << tally.compressible << " chunks that compress";
    ASSERT_EQ(instance.run(kMaster, restoreSql(kSales, card)), std::string());
    EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == database);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CompressibleAfterRandom,
    testing::Values(AfterRandom{"text",
                                [] {
                                    QByteArray text;
                                    for (int i = 0; text.size() < kPartBytes; ++i) {
                                        text += QStringLiteral("订单 %1 已发货;").arg(i).toUtf8();
                                    }
                                    return text.left(kPartBytes);
                                },
                                0},
                    // Each compressor may store up to CompressionTries::kRetryEvery chunks as they
                    // are before its try: a tenth of the part's 512 chunks of 4 KiB leaves room.
                    AfterRandom{"repeats_a_glance_misses",
                                [] {
                                    const QByteArray block = randomBytes(1021, 11);
                                    QByteArray repeated;
                                    while (repeated.size() < kPartBytes) {
                                        repeated += block;
                                    }
                                    return repeated.left(kPartBytes);
                                },
                                0.2}),
    [](const testing::TestParamInfo<AfterRandom>& info) { return std::string(info.param.label); });

// An empty database file is backed up as a compressed set of no chunk. (Its batch of stored bytes
// is empty and may lie at no address: a sanitizer build of this test caught that address handed
// to memcpy.)
TEST(CardOfAnEmptyDatabase, IsASetOfNoChunk) {
    LocalDbInstance instance;
    instance.setCompression(Compression::Always);
    instance.makeDatabase(kSales, 1);
    writeFile(instance.databaseFile(kSales), QByteArray());
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
    const QByteArray bytes = fileBytes(card);
    const std::vector<SetPlace> sets = setsOf(bytes);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].version, 2u);
    EXPECT_TRUE(chunksOf(bytes, sets[0]).empty());
}

// ---- Damaged chunks ------------------------------------------------------------------------

struct Damage {
    const char* label;
    // Damages chunk `chunk` of the card's only set.
    std::function<void(QByteArray& card, const SetPlace& set, const ChunkPlace& chunk)> apply;
};

void PrintTo(const Damage& c, std::ostream* os) {
    *os << c.label;
}

// Which chunk is damaged: a compressed one the verify's integrity check reads a page of (its
// look-ups check what they decompress, and the checksum pass leaves those they found sound), or
// the chunk of a page on the free list, which the check never reads: the pass checks it.
enum class DamagedPage { Checked, Free };

// A chunk's bytes as they decompress, from its one frame.
QByteArray pageOf(const QByteArray& card, const ChunkPlace& chunk) {
    QByteArray page(qsizetype(chunk.length), '\0');
    const std::size_t n = ZSTD_decompress(page.data(), std::size_t(page.size()),
                                          card.constData() + chunk.at, chunk.stored);
    EXPECT_EQ(n, std::size_t(chunk.length));
    return page;
}

QByteArray littleEndian32(std::uint32_t v) {
    QByteArray b(4, '\0');
    put32(b, 0, v);
    return b;
}

QByteArray zstdFrame(const QByteArray& bytes) {
    QByteArray frame(qsizetype(ZSTD_compressBound(std::size_t(bytes.size()))), '\0');
    const std::size_t n = ZSTD_compress(frame.data(), std::size_t(frame.size()), bytes.constData(),
                                        std::size_t(bytes.size()), ZSTD_maxCLevel());
    frame.resize(qsizetype(n));
    return frame;
}

// A frame of one raw block of fewer than 256 bytes: 8 bytes more than its content.
QByteArray rawFrame(const QByteArray& bytes) {
    QByteArray b = littleEndian32(ZSTD_MAGICNUMBER);
    b += char(0x20);  // a single segment, its content size in one byte
    b += char(bytes.size());
    b += littleEndian32(1 | std::uint32_t(bytes.size()) << 3).left(3);  // the last block, raw
    return b + bytes;
}

// The chunk's stored bytes replaced by `stored`, of the same length, their checksum (and the
// index's) taken again: what decompresses is the chunk's own content.
void replaceStored(QByteArray& card, const SetPlace& set, const ChunkPlace& chunk,
                   const QByteArray& stored) {
    ASSERT_EQ(stored.size(), qsizetype(chunk.stored));
    card.replace(chunk.at, stored.size(), stored);
    put32(card, chunk.entry + 16, crcOf(card, chunk.at, chunk.stored));
    resealIndex(card, set);
}

// The chunk's content in two frames that take exactly its stored length: the first part
// compressed, the last few bytes as they are; empty when none does.
QByteArray inTwoFrames(const QByteArray& card, const ChunkPlace& chunk) {
    const QByteArray page = pageOf(card, chunk);
    for (qsizetype tail = 1; tail < 256; ++tail) {
        const QByteArray frames = zstdFrame(page.chopped(tail)) + rawFrame(page.right(tail));
        if (frames.size() == qsizetype(chunk.stored)) {
            return frames;
        }
    }
    return {};
}

// The chunk's content in one frame, a skippable frame after it filling its stored length; empty
// when the frame leaves no room for one.
QByteArray withASkippableFrame(const QByteArray& card, const ChunkPlace& chunk) {
    QByteArray frames = zstdFrame(pageOf(card, chunk));
    const qsizetype room = qsizetype(chunk.stored) - frames.size() - 8;
    if (room < 0) {
        return {};
    }
    return frames + littleEndian32(ZSTD_MAGIC_SKIPPABLE_START) +
           littleEndian32(std::uint32_t(room)) + QByteArray(room, '\0');
}

// Stores a chunk's content as `craft` makes it: the chunk given if it can, else the first
// compressed chunk of the set that can (the strongest compression gains on the engine's only so
// much, on some chunks too little for the frames to fit).
void storeCrafted(QByteArray& card, const SetPlace& set, const ChunkPlace& chunk,
                  const std::function<QByteArray(const QByteArray&, const ChunkPlace&)>& craft) {
    std::vector<ChunkPlace> candidates{chunk};
    for (const ChunkPlace& other : chunksOf(card, set)) {
        if (other.stored < other.length) {
            candidates.push_back(other);
        }
    }
    for (const ChunkPlace& candidate : candidates) {
        const QByteArray stored = craft(card, candidate);
        if (!stored.isEmpty()) {
            replaceStored(card, set, candidate, stored);
            return;
        }
    }
    FAIL() << "no chunk of the set can be stored so";
}

void storeInTwoFrames(QByteArray& card, const SetPlace& set, const ChunkPlace& chunk) {
    storeCrafted(card, set, chunk, inTwoFrames);
}

void storeWithASkippableFrame(QByteArray& card, const SetPlace& set, const ChunkPlace& chunk) {
    storeCrafted(card, set, chunk, withASkippableFrame);
}

class DamagedChunk : public testing::TestWithParam<std::tuple<Damage, DamagedPage>> {
protected:
    void SetUp() override {
        instance.setCompression(Compression::Always);
        instance.makeCompressibleDatabase(kSales, 40000);
        // Pages freed in the middle of the file, each a chunk of its own.
        ASSERT_TRUE(
            exec(instance.databaseFile(kSales), "DELETE FROM t WHERE id BETWEEN 10000 AND 25000"));
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, goodCard)), std::string());
        freePages = freeListLeaves(fileBytes(instance.databaseFile(kSales)));
        ASSERT_FALSE(freePages.empty());
        ASSERT_TRUE(exec(instance.databaseFile(kSales), "DELETE FROM t WHERE id > 100"));
        databaseBefore = fileBytes(instance.databaseFile(kSales));
    }

    // The leaf pages of a database's free list, from its first trunk page.
    static std::vector<std::uint32_t> freeListLeaves(const QByteArray& database) {
        const std::uint32_t pageSize = pageSizeOf(database);
        const auto be32 = [&](qsizetype at) { return bigEndian(database, at, 4); };
        std::vector<std::uint32_t> leaves;
        const std::uint32_t trunk = be32(32);
        if (trunk == 0) {
            return leaves;
        }
        const qsizetype at = qsizetype(trunk - 1) * pageSize;
        for (std::uint32_t i = 0; i < be32(at + 4); ++i) {
            leaves.push_back(be32(at + 8 + 4 * qsizetype(i)));
        }
        return leaves;
    }

    LocalDbInstance instance;
    const QString goodCard = instance.card(QStringLiteral("good"));
    QByteArray databaseBefore;
    std::vector<std::uint32_t> freePages;
};

TEST_P(DamagedChunk, IsRefusedByVerifyAndRestore) {
    QByteArray bytes = fileBytes(goodCard);
    const std::vector<SetPlace> sets = setsOf(bytes);
    ASSERT_EQ(sets.size(), 1u);
    const std::vector<ChunkPlace> chunks = chunksOf(bytes, sets[0]);
    ASSERT_GE(chunks.size(), 3u);
    ASSERT_EQ(chunkSizeOf(bytes, sets[0]), 4096u);
    const std::set<std::uint32_t> free(freePages.begin(), freePages.end());
    const bool onFreeList = std::get<1>(GetParam()) == DamagedPage::Free;
    // A compressed chunk from the middle on, its page on the free list or not.
    std::size_t number = chunks.size() / 2;
    while (number < chunks.size() &&
           (chunks[number].stored == chunks[number].length ||
            free.count(std::uint32_t(number + 1)) != (onFreeList ? 1u : 0u))) {
        ++number;
    }
    ASSERT_LT(number, chunks.size()) << "no such chunk";
    const ChunkPlace chunk = chunks[number];
    // The index's checksums taken again as the engine took them: a damage resealed fails for
    // what it changes, not for a checksum.
    QByteArray resealed = bytes;
    resealIndex(resealed, sets[0]);
    ASSERT_TRUE(resealed == bytes);
    std::get<0>(GetParam()).apply(bytes, sets[0], chunk);
    const QString card = instance.card(QStringLiteral("damaged"));
    writeFile(card, bytes);

    const QString damaged = QStringLiteral(
        "The backup card is damaged: the data of database \"sales\" does not match its "
        "checksums.");
    EXPECT_EQ(
        instance.run(kMaster, verifySql(card)),
        (damaged + QStringLiteral("\nVERIFY DATABASE is terminating abnormally.")).toStdString());
    EXPECT_EQ(
        instance.run(kMaster, restoreSql(kSales, card)),
        (damaged + QStringLiteral("\nRESTORE DATABASE is terminating abnormally.")).toStdString());
    EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == databaseBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedChunk,
    testing::Combine(
        testing::Values(Damage{"stored_byte_flipped",
                               [](QByteArray& b, auto&, auto& c) {
                                   b[c.at + qsizetype(c.stored) / 3] ^= char(0x21);
                               }},
                        // The stored bytes changed and their checksum in the index made to match:
                        // what decompresses (if anything does) is not what was backed up.
                        Damage{"stored_byte_changed_with_its_checksum",
                               [](QByteArray& b, auto& s, auto& c) {
                                   b[c.at + qsizetype(c.stored) / 2] ^= char(0x04);
                                   put32(b, c.entry + 16, crcOf(b, c.at, c.stored));
                                   resealIndex(b, s);
                               }},
                        // The stored bytes pass their checksum and decompress, but not into the
                        // bytes whose checksum the chunk carries.
                        Damage{"original_checksum_does_not_match",
                               [](QByteArray& b, auto& s, auto& c) {
                                   put32(b, c.entry + 20, u32(b, c.entry + 20) ^ 0x100);
                                   resealIndex(b, s);
                               }},
                        // The stored bytes as they were, their checksum in the index another: the
                        // block checks out (the group's checksum is of the database's bytes), the
                        // chunk's stored bytes do not.
                        Damage{"stored_checksum_does_not_match",
                               [](QByteArray& b, auto& s, auto& c) {
                                   put32(b, c.entry + 16, u32(b, c.entry + 16) ^ 0x8000);
                                   resealIndex(b, s);
                               }},
                        Damage{"index_entry_changed",
                               [](QByteArray& b, auto&, auto& c) { b[c.entry + 9] ^= 1; }},
                        // A chunk is one frame: content that decompresses right from more
                        // frames, or with a skippable frame beside it, is not a chunk written.
                        Damage{"two_frames", storeInTwoFrames},
                        Damage{"skippable_frame", storeWithASkippableFrame}),
        testing::Values(DamagedPage::Checked, DamagedPage::Free)),
    [](const testing::TestParamInfo<std::tuple<Damage, DamagedPage>>& info) {
        return std::string(std::get<0>(info.param).label) +
               (std::get<1>(info.param) == DamagedPage::Free ? "_free_page" : "_checked_page");
    });

// ---- A set of more than one group ---------------------------------------------------------

// A database of more than 16 MiB: its chunks fill more than one group, each group's chunks
// followed by its index block. The card restores to the very bytes backed up; an entry changed
// in the second group's index block, as it is or with the block's checksum and the footer's taken
// again, fails verify and restore alike, and the database stays as it was.
TEST(CardOfGroups, RestoresAndRefusesADamagedSecondGroup) {
    LocalDbInstance instance;
    instance.setCompression(Compression::Always);
    instance.makeCompressibleDatabase(kSales, 150000);
    const QByteArray database = fileBytes(instance.databaseFile(kSales));
    ASSERT_GT(database.size(), qsizetype(16) << 20);
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());

    const QByteArray good = fileBytes(card);
    const std::vector<SetPlace> sets = setsOf(good);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].end, good.size());
    const std::vector<GroupPlace> groups = groupsOf(good, sets[0]);
    ASSERT_EQ(groups.size(), 2u);
    // Chunks of the database's pages of 4 KiB, 16 MiB of them in a group.
    ASSERT_EQ(chunkSizeOf(good, sets[0]), 4096u);
    EXPECT_EQ(groups[0].count, 4096u);
    const std::vector<ChunkPlace> chunks = chunksOf(good, sets[0]);
    EXPECT_EQ(qsizetype(chunks.size()), (database.size() + 4095) / 4096);
    // The second group's chunks begin right after the first group's index block.
    EXPECT_EQ(chunks[4096].at, groups[0].block + 4096 * 24);
    EXPECT_LT(good.size(), database.size() / 2);
    QByteArray resealed = good;
    resealIndex(resealed, sets[0]);
    ASSERT_TRUE(resealed == good);

    EXPECT_EQ(instance.run(kMaster, verifySql(card)), std::string());
    ASSERT_TRUE(exec(instance.databaseFile(kSales), "DELETE FROM t WHERE id % 3 = 0"));
    ASSERT_EQ(instance.run(kMaster, restoreSql(kSales, card)), std::string());
    EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == database);

    ASSERT_TRUE(exec(instance.databaseFile(kSales), "DELETE FROM t WHERE id > 100"));
    const QByteArray before = fileBytes(instance.databaseFile(kSales));
    const QString damaged = QStringLiteral(
        "The backup card is damaged: the data of database \"sales\" does not match its "
        "checksums.");
    const struct {
        const char* label;
        qsizetype byte;  // of the entry
        bool reseal;
    } damages[] = {{"stored length changed", 9, false},
                   {"chunk offset changed, checksums taken again", 1, true}};
    const qsizetype entry = groups[1].block + 10 * 24;
    for (const auto& d : damages) {
        SCOPED_TRACE(d.label);
        QByteArray bytes = good;
        bytes[entry + d.byte] = char(bytes[entry + d.byte] ^ 0x01);
        if (d.reseal) {
            resealIndex(bytes, sets[0]);
        }
        const QString bad = instance.card(QStringLiteral("damaged"));
        writeFile(bad, bytes);
        EXPECT_EQ(instance.run(kMaster, verifySql(bad)),
                  (damaged + QStringLiteral("\nVERIFY DATABASE is terminating abnormally."))
                      .toStdString());
        EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, bad)),
                  (damaged + QStringLiteral("\nRESTORE DATABASE is terminating abnormally."))
                      .toStdString());
        EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == before);
    }
}

// ---- Verify without room for a copy --------------------------------------------------------

struct Place {
    const char* label;
    // The $TMPDIR a verify runs with, made under `scratch`.
    std::function<QString(const QString& scratch)> tmpdir;
};

class VerifyWithoutTemporaryRoom : public testing::TestWithParam<std::tuple<Compression, Place>> {};

TEST_P(VerifyWithoutTemporaryRoom, StillChecksTheCard) {
    LocalDbInstance instance;
    instance.setCompression(std::get<0>(GetParam()));
    instance.makeCompressibleDatabase(kSales, 20000);
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const ScopedEnv tmp("TMPDIR",
                        QFile::encodeName(std::get<1>(GetParam()).tmpdir(scratch.path())));
    EXPECT_EQ(instance.run(kMaster, verifySql(card)), std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Places, VerifyWithoutTemporaryRoom,
    testing::Combine(testing::Values(Compression::Off, Compression::On),
                     testing::Values(Place{"missing",
                                           [](const QString& s) {
                                               return s + QStringLiteral("/none");
                                           }},
                                     Place{"a_file_not_a_directory",
                                           [](const QString& s) {
                                               const QString file = s + QStringLiteral("/file");
                                               QFile f(file);
                                               return f.open(QIODevice::WriteOnly) ? file
                                                                                   : QString();
                                           }})),
    [](const testing::TestParamInfo<std::tuple<Compression, Place>>& info) {
        return std::string(std::get<0>(info.param) == Compression::On ? "compressed_" : "raw_") +
               std::get<1>(info.param).label;
    });

}  // namespace
