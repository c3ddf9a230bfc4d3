// RESTORE VERIFYONLY on the embedded engine: a sound card is valid; every kind of damage, in any
// of its sets, reads as the server's own message; and nothing of the instance or of the card
// changes either way.
#include "common/Failure.h"
#include "support/BackupStatements.h"
#include "support/LocalDbInstance.h"
#include "support/ScopedEnv.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using dbcheck::fileBytes;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

constexpr qsizetype kTrailer = 32;

// The set header's length field, at 16 (little-endian).
qsizetype storedLength(const QByteArray& card, qsizetype setAt) {
    qsizetype v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(card[setAt + 16 + i]);
    }
    return v;
}

// The sound cards a case damages, and where their blocks lie.
struct Cards {
    QByteArray oneSet;
    QByteArray twoSets;
    qsizetype firstData = 0;  // of set 1: media header, set header (fixed part, "sales", checksum)
    qsizetype secondSet = 0;  // where set 2 of twoSets begins
};

QString verifySql(const QString& path) {
    return QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1").arg(dbcheck::literal(path));
}

std::string verifyFailed(const QString& message) {
    return (message + QStringLiteral("\nVERIFY DATABASE is terminating abnormally.")).toStdString();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every file under a directory with its bytes' digest and modification time.
std::map<QString, QString> directoryState(const QString& directory) {
    std::map<QString, QString> state;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray digest =
            QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex();
        state[path] = QString::fromLatin1(digest) + u' ' +
                      QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
    }
    return state;
}

// One card of the world below, and what verifying it answers.
struct Case {
    const char* label;
    // Makes the card at `path` from the two sound cards: one of a single set, one of two.
    std::function<void(const QString& path, const Cards& cards)> make;
    // Empty: valid. Otherwise the first line of the failure, given the device.
    std::function<QString(const QString& device)> failure;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

using Version = localdb::operations::Compression;

std::string versionLabel(Version v) {
    return v == Version::On ? "compressed" : "raw";
}

// Every case on a card of each set version.
class LocalDbVerify : public testing::TestWithParam<std::tuple<Version, Case>> {
protected:
    void SetUp() override {
        const Version version = std::get<0>(GetParam());
        instance.setCompression(version);
        // Text that compresses, so that the compressed card's chunks are compressed ones.
        instance.makeCompressibleDatabase(kSales, 3000);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, instance.card("one"))), std::string());
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, instance.card("two"))), std::string());
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, instance.card("two"))), std::string());
        cards.oneSet = fileBytes(instance.card("one"));
        cards.twoSets = fileBytes(instance.card("two"));
        cards.firstData = 32 + (version == Version::On ? 48 : 40) + 5 + 4;
        cards.secondSet = cards.firstData + storedLength(cards.twoSets, 32) + kTrailer;
        ASSERT_GT(cards.oneSet.size(), cards.firstData + 4096);
        ASSERT_GT(cards.twoSets.size(), cards.secondSet + cards.firstData - 32 + 4096);
        ASSERT_EQ(cards.twoSets.mid(cards.secondSet, 8), QByteArray("LDBSETHD"));
        // The lock file of master exists from the first connection on.
        ASSERT_EQ(instance.run(kMaster, QStringLiteral("-- nothing")), std::string());
    }

    LocalDbInstance instance;
    Cards cards;
};

TEST_P(LocalDbVerify, AnswersAndChangesNothing) {
    const Case& c = std::get<1>(GetParam());
    const QString card = instance.card(QStringLiteral("under test"));
    c.make(card, cards);
    const QByteArray cardBefore = fileBytes(card);
    const auto instanceBefore = directoryState(instance.root());
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());

    std::string answer;
    QStringList messages;
    {
        const ScopedEnv tmp("TMPDIR", QFile::encodeName(scratch.path()));
        try {
            const auto connection = instance.connect(kMaster);
            connection->execute(verifySql(card), {}, 30);
            messages = connection->messages();
        } catch (const Failure& f) {
            answer = f.message().toStdString();
        }
    }

    if (c.failure) {
        EXPECT_EQ(answer, verifyFailed(c.failure(card)));
        EXPECT_TRUE(messages.isEmpty());
    } else {
        EXPECT_EQ(answer, std::string());
        EXPECT_EQ(messages, QStringList{QStringLiteral("The backup set on file 1 is valid.")});
    }
    EXPECT_EQ(fileBytes(card), cardBefore);
    EXPECT_EQ(directoryState(instance.root()), instanceBefore);
    EXPECT_EQ(
        QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

QString incorrectlyFormed(const QString& device) {
    return QStringLiteral("\"%1\" is not a backup card (its file format is wrong).").arg(device);
}

QString damagedPage(const QString&) {
    return QStringLiteral(
        "The backup card is damaged: the data of database \"sales\" does not match its "
        "checksums.");
}

QString damagedTail(const QString& device) {
    return QStringLiteral(
               "The backup card \"%1\" is damaged: the structure of its backup sets is wrong. "
               "The backup sets before the damage can still be read.")
        .arg(device);
}

QByteArray flipped(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

const Case kCases[] = {
    {"one_sound_set", [](auto& p, auto& c) { writeFile(p, c.oneSet); }, {}},
    {"two_sound_sets", [](auto& p, auto& c) { writeFile(p, c.twoSets); }, {}},
    {"missing_file", [](auto&, auto&) {},
     [](const QString& d) {
         return QStringLiteral(
                    "Cannot open backup device '%1'. Operating system error "
                    "2(The system cannot find the file specified.).")
             .arg(d);
     }},
    {"empty_file", [](auto& p, auto&) { writeFile(p, {}); }, incorrectlyFormed},
    {"foreign_file", [](auto& p, auto&) { writeFile(p, QByteArray("SQLite format 3\0 and more")); },
     incorrectlyFormed},
    {"first_set_data_changed",
     [](auto& p, auto& c) { writeFile(p, flipped(c.oneSet, c.firstData + 3000)); }, damagedPage},
    {"second_set_data_changed",
     [](auto& p, auto& c) {
         writeFile(p, flipped(c.twoSets, c.secondSet + c.firstData - 32 + 3000));
     },
     damagedPage},
    {"second_set_header_changed",
     [](auto& p, auto& c) { writeFile(p, flipped(c.twoSets, c.secondSet + 20)); }, damagedTail},
    {"second_set_cut_short",
     [](auto& p, auto& c) { writeFile(p, c.twoSets.left(c.twoSets.size() - kTrailer / 2)); },
     damagedTail},
    {"garbage_after_the_sets",
     [](auto& p, auto& c) { writeFile(p, c.oneSet + QByteArray(100, 'x')); }, damagedTail},
    {"first_set_cut_short",
     [](auto& p, auto& c) { writeFile(p, c.oneSet.left(c.firstData + 100)); },
     [](const QString& d) {
         return QStringLiteral(
                    "The backup card \"%1\" is incomplete: the backup was not "
                    "finished or the file was cut short.")
             .arg(d);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cards, LocalDbVerify,
                         testing::Combine(testing::Values(Version::Off, Version::On),
                                          testing::ValuesIn(kCases)),
                         [](const testing::TestParamInfo<std::tuple<Version, Case>>& info) {
                             return versionLabel(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).label;
                         });

// A database already damaged when it was backed up: every checksum of the card is right, yet
// its database does not pass the integrity check, in either journal mode.
class LocalDbVerifyDamagedDatabase : public testing::TestWithParam<std::tuple<Version, bool>> {};

TEST_P(LocalDbVerifyDamagedDatabase, InsideASoundSetIsNotValid) {
    LocalDbInstance instance;
    instance.setCompression(std::get<0>(GetParam()));
    instance.makeDatabase(kSales, 400, 100, /*wal=*/std::get<1>(GetParam()));
    const QString file = instance.databaseFile(kSales);
    dbcheck::damageTableRoot(file);
    ASSERT_NE(dbcheck::integrityCheck(file), u"ok");
    const QString card = instance.card(QStringLiteral("damaged"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());

    EXPECT_EQ(instance.run(kMaster, verifySql(card)),
              verifyFailed(QStringLiteral(
                  "The backup card is damaged: the structure of its backup sets is wrong.")));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, LocalDbVerifyDamagedDatabase,
                         testing::Combine(testing::Values(Version::Off, Version::On),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Version, bool>>& info) {
                             return versionLabel(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_write_ahead_log"
                                                             : "_rollback_journal");
                         });

// A database several times the memory the check reads it with, whose table and index grew
// together, so that their pages lie mixed through the file and the check comes back to every
// part of the card once for each b-tree, its chunks long gone from the cache: every byte it is
// given must still be the database's. Damage deep in the index, in the second half of the file,
// is found.
class LocalDbVerifyLargeDatabase : public testing::TestWithParam<std::tuple<Version, bool>> {};

// The first leaf page of an index from the middle of the file on gets a page type no b-tree page
// has; returns its number.
int damageIndexLeafPastTheMiddle(const QString& databaseFile) {
    constexpr int kPageSize = 4096;
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadWrite)) {
        return 0;
    }
    const int pages = int(file.size() / kPageSize);
    for (int page = pages / 2; page <= pages; ++page) {
        char type = 0;
        if (!file.seek(qint64(page - 1) * kPageSize) || file.read(&type, 1) != 1) {
            return 0;
        }
        if (type == 0x0a) {
            file.seek(qint64(page - 1) * kPageSize);
            return file.write("\x07", 1) == 1 ? page : 0;
        }
    }
    return 0;
}

TEST_P(LocalDbVerifyLargeDatabase, IsCheckedThroughoutWhereItLies) {
    const auto [version, damaged] = GetParam();
    LocalDbInstance instance;
    instance.setCompression(version);
    instance.makeCompressibleDatabase(kSales, 300000);
    const QString file = instance.databaseFile(kSales);
    ASSERT_GT(QFileInfo(file).size(), 24 << 20);
    if (damaged) {
        ASSERT_GT(damageIndexLeafPastTheMiddle(file), 0);
        ASSERT_NE(dbcheck::integrityCheck(file), u"ok");
    }
    const QString card = instance.card(QStringLiteral("large"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());

    EXPECT_EQ(instance.run(kMaster, verifySql(card)),
              damaged
                  ? verifyFailed(QStringLiteral(
                        "The backup card is damaged: the structure of its backup sets is wrong."))
                  : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Cards, LocalDbVerifyLargeDatabase,
    testing::Combine(testing::Values(Version::Off, Version::Always), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<Version, bool>>& info) {
        return std::string(std::get<0>(info.param) == Version::Off ? "raw" : "compressed") +
               (std::get<1>(info.param) ? "_damaged_index" : "_sound");
    });

// A relative path is taken from the instance directory, as for the other statements.
TEST(LocalDbVerifyDatabase, RelativePathIsInTheInstanceDirectory) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 10);
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, QStringLiteral("here.bak"))), std::string());
    ASSERT_TRUE(QFileInfo::exists(QDir(instance.directory()).filePath(QStringLiteral("here.bak"))));
    EXPECT_EQ(instance.run(kMaster, verifySql(QStringLiteral("here.bak"))), std::string());
}

}  // namespace
