// Backups and restores that fail: each reads as the server's own message, and leaves the
// database and the backup file as they were.
#include "common/Failure.h"
#include "localdb/format/BackupFormat.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using dbcheck::fileBytes;

// The length of this name is counted by hand in layoutOf, so another name here needs another
// number there.
const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

// The tests compare whole messages, so the closing line that follows the reason is added here. A
// statement that succeeds gives an empty string from instance.run instead.
std::string backupFailed(const QString& message) {
    return (message + QStringLiteral("\nBACKUP DATABASE is terminating abnormally.")).toStdString();
}

std::string restoreFailed(const QString& message) {
    return (message + QStringLiteral("\nRESTORE DATABASE is terminating abnormally."))
        .toStdString();
}

// Runs `sql` on a connection of its own; `close` false leaves the connection open (for a
// child process that stays idle with it).
bool execOn(const QString& file, const char* sql, bool close = true) {
    // The && stops before the statement when the open fails. sqlite3_close still runs then,
    // because SQLite may hand out a handle even for a failed open, and closing a null handle does
    // nothing.
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (close) {
        sqlite3_close(db);
    }
    return ok;
}

// A failed ASSERT leaves only this helper, and the calling test goes on. Truncate matters where a
// card is overwritten with a shorter copy of itself: without it the old tail would stay behind.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A card of database "sales" (400 rows), and the database changed after it was taken.
class LocalDbRestoreFailure : public testing::Test {
protected:
    // How the good card's set is written.
    virtual localdb::operations::Compression compression() const {
        // Virtual so that a parameterized fixture can choose the format. It is asked for in SetUp,
        // not in a constructor, so the override is the one that runs.
        return localdb::operations::Compression::On;
    }

    // The compression has to be set before the backup that makes the good card. The rows above id
    // 200 are deleted after that backup, so the card and the database differ, and a restore that
    // ran when it should have been refused would change the file's bytes.
    void SetUp() override {
        instance.setCompression(compression());
        instance.makeDatabase(kSales, 400);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, goodCard)), std::string());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(instance.databaseFile(kSales).toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "DELETE FROM t WHERE id > 200", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Taken after the DELETE and after the connection is closed, so later comparisons are with
        // the changed database and not with the one in the card.
        databaseBefore = fileBytes(instance.databaseFile(kSales));
    }

    // Compares the file byte for byte, then looks for a leftover file with ".restore-" in its
    // name, so a refused restore must also have cleaned up beside the database.
    void expectDatabaseUnchanged() const {
        EXPECT_EQ(fileBytes(instance.databaseFile(kSales)), databaseBefore);
        EXPECT_EQ(QDir(instance.directory()).entryList(QDir::Files).filter(u".restore-").size(), 0);
    }

    LocalDbInstance instance;
    // Initialized from instance, which therefore has to stay declared before it: members are
    // constructed in the order of their declaration.
    const QString goodCard = instance.card(QStringLiteral("good"));
    QByteArray databaseBefore;
};

// Where the blocks of a one-set card lie.
struct Layout {
    // The first set begins right behind the media header, with no gap.
    qsizetype setHeaderStart = qsizetype(localdb::format::kMediaHeaderSize);
    qsizetype dataStart = 0;
};

// One way to spoil a card and the message it must lead to. The text in what names the test case
// and is also printed when the check fails.
struct DamagedCard {
    const char* what;
    // Gets the good card's bytes by value and returns the spoiled copy, so the good card on disk
    // is not altered.
    std::function<QByteArray(QByteArray, const Layout&)> damage;
    std::function<std::string(const QString& device)> message;
};

// Found by googletest through the type's namespace. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const DamagedCard& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

Layout layoutOf(localdb::operations::Compression compression) {
    Layout layout;
    const std::size_t fixed = compression == localdb::operations::Compression::On
                                  ? localdb::format::kChunkedSetHeaderFixedSize
                                  : localdb::format::kSetHeaderFixedSize;
    // The set header is its fixed part, the five bytes of the name and a four-byte checksum. With
    // a media header of 32 bytes and fixed parts of 40 (raw) and 48 (compressed), the data begins
    // at 32 + 40 + 5 + 4 = 81 or at 32 + 48 + 5 + 4 = 89.
    layout.dataStart = layout.setHeaderStart + qsizetype(fixed) + 5 /* "sales" */ + 4;
    return layout;
}

std::string cutShort(const QString& device) {
    return restoreFailed(QStringLiteral("The backup card \"%1\" is incomplete: the backup was not "
                                        "finished or the file was cut short.")
                             .arg(device));
}

std::string incorrectlyFormed(const QString& device) {
    return restoreFailed(
        QStringLiteral("\"%1\" is not a backup card (its file format is wrong).").arg(device));
}

// This message names the database and not the card. The parameter stays, unused, so that the
// function fits the message member of DamagedCard.
std::string damagedPage(const QString&) {
    return restoreFailed(
        QStringLiteral("The backup card is damaged: the data of database \"sales\" does not "
                       "match its checksums."));
}

// XOR turns over exactly one bit, so the byte is sure to change whatever it held: 0x41 becomes
// 0x51, and 0x51 becomes 0x41. Writing a fixed value could hit a byte that already had it. The
// offset must lie inside the array.
QByteArray flip(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x10);
    return bytes;
}

// Every damage on a card of each set version: raw (1) and compressed (2).
class DamagedCards : public LocalDbRestoreFailure,
                     public testing::WithParamInterface<
                         std::tuple<localdb::operations::Compression, DamagedCard>> {
protected:
    // SetUp writes the good card with this value, and the test hands the same value to layoutOf,
    // so the offsets fit the card that was really written.
    localdb::operations::Compression compression() const override {
        return std::get<0>(GetParam());
    }
};

// The spoiled copy goes to a path of its own, and the restore runs over a connection to master,
// since one to sales would be refused for being in use before the damage could matter.
TEST_P(DamagedCards, AreRefusedBeforeTheDatabaseIsTouched) {
    const DamagedCard& c = std::get<1>(GetParam());
    const QString card = instance.card(QStringLiteral("damaged"));
    writeFile(card, c.damage(fileBytes(goodCard), layoutOf(compression())));
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, card)), c.message(card)) << c.what;
    expectDatabaseUnchanged();
}

// Offsets from the end rest on the 32-byte trailer: size - 33 is the last byte before it, and size
// - 20 is byte 12 of it, within the stored length. Cutting at dataStart - 3 leaves one of the four
// bytes of the set header's checksum. Byte 17 of the set header lies in its length field, and byte
// 9 of the file in the media header's version. Damage to a header or the trailer must read as a
// wrong format, damage to the data as a checksum mismatch.
const DamagedCard kDamages[] = {
    {"cut in the data", [](QByteArray b, auto& l) { return b.left(l.dataStart + 5000); }, cutShort},
    {"cut in the trailer", [](QByteArray b, auto&) { return b.left(b.size() - 1); }, cutShort},
    {"cut in the set header", [](QByteArray b, auto& l) { return b.left(l.dataStart - 3); },
     cutShort},
    {"byte flipped in the data",
     [](QByteArray b, auto& l) { return flip(b, l.dataStart + 3 * 4096 + 17); }, damagedPage},
    {"byte flipped in the last data byte",
     [](QByteArray b, auto&) { return flip(b, b.size() - 33); }, damagedPage},
    {"byte flipped in the set header",
     [](QByteArray b, auto& l) { return flip(b, l.setHeaderStart + 17); }, incorrectlyFormed},
    {"byte flipped in the trailer", [](QByteArray b, auto&) { return flip(b, b.size() - 20); },
     incorrectlyFormed},
    {"byte flipped in the media header", [](QByteArray b, auto&) { return flip(b, 9); },
     incorrectlyFormed},
    {"empty file", [](QByteArray, auto&) { return QByteArray(); }, incorrectlyFormed},
    {"a text file",
     [](QByteArray, auto&) { return QByteArray("not a backup at all\n").repeated(100); },
     incorrectlyFormed},
};

// Ten damages in two formats make twenty tests.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedCards,
    testing::Combine(testing::Values(localdb::operations::Compression::Off,
                                     localdb::operations::Compression::On),
                     testing::ValuesIn(kDamages)),
    [](const testing::TestParamInfo<std::tuple<localdb::operations::Compression, DamagedCard>>&
           info) {
        // The prefix keeps the two runs of one damage apart, since googletest wants each test name
        // in a suite to be unique.
        return std::string(std::get<0>(info.param) == localdb::operations::Compression::On
                               ? "compressed"
                               : "raw") +
               "_" + caseLabel(std::get<1>(info.param).what);
    });

// A SQLite file is well formed in itself but does not begin with a media header, so it must get
// the same answer as a text file.
TEST_F(LocalDbRestoreFailure, DatabaseFileItselfIsNoBackup) {
    const QString card = instance.card(QStringLiteral("copy"));
    ASSERT_TRUE(QFile::copy(instance.databaseFile(kSales), card));
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, card)), incorrectlyFormed(card));
    expectDatabaseUnchanged();
}

// The card is intact here, so only the name of the database in its set can be the ground for
// refusal.
TEST_F(LocalDbRestoreFailure, BackupOfAnotherDatabaseIsRefused) {
    instance.makeDatabase(QStringLiteral("other"), 10);
    const QString card = instance.card(QStringLiteral("other card"));
    ASSERT_EQ(instance.run(kMaster, backupSql(QStringLiteral("other"), card)), std::string());
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, card)),
              restoreFailed(QStringLiteral("The backup set holds a backup of a database other "
                                           "than the existing 'sales' database.")));
    expectDatabaseUnchanged();
}

// Three failures to open that must stay distinct: error 2 when the directory is there but the file
// is not, error 3 when the directory itself is missing, and error 5 when the path names a
// directory.
TEST_F(LocalDbRestoreFailure, MissingFileOrDirectory) {
    const QString missingFile = instance.card(QStringLiteral("no such card"));
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, missingFile)),
              restoreFailed(QStringLiteral("Cannot open backup device '%1'. Operating system "
                                           "error 2(The system cannot find the file specified.).")
                                .arg(missingFile)));
    const QString missingDirectory = instance.card(QStringLiteral("no such dir/card"));
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, missingDirectory)),
              restoreFailed(QStringLiteral("Cannot open backup device '%1'. Operating system "
                                           "error 3(The system cannot find the path specified.).")
                                .arg(missingDirectory)));
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, instance.cards())),
              restoreFailed(QStringLiteral("Cannot open backup device '%1'. Operating system "
                                           "error 5(Access is denied.).")
                                .arg(instance.cards())));
    expectDatabaseUnchanged();
}

// Each way a database can be in use while a restore wants it alone.
struct Holder {
    const char* what;
    // Starts holding the database; the returned function stops.
    std::function<std::function<void()>(const LocalDbInstance&)> hold;
    // After its SELECT has ended, an idle connection in rollback-journal mode holds no lock that
    // would show it. In write-ahead-log mode it keeps a shared lock on the file for as long as it
    // is open, so the idle cases of another program set this.
    bool wal = false;  // the database is put in write-ahead-log mode first
};

void PrintTo(const Holder& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class DatabaseInUse : public LocalDbRestoreFailure, public testing::WithParamInterface<Holder> {};

TEST_P(DatabaseInUse, RestoreIsRefusedUntilItIsFree) {
    if (GetParam().wal) {
        ASSERT_TRUE(execOn(instance.databaseFile(kSales), "PRAGMA journal_mode = WAL"));
        // Switching the journal mode rewrites bytes in the file's header, so the snapshot from
        // SetUp no longer fits and is taken again.
        databaseBefore = fileBytes(instance.databaseFile(kSales));
    }
    const std::function<void()> release = GetParam().hold(instance);
    // The unspoiled card is used before and after the release, so the holder is the one thing that
    // differs between the refusal and the success.
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, goodCard)),
              restoreFailed(QStringLiteral(
                  "Exclusive access could not be obtained because the database is in use.")))
        << GetParam().what;
    expectDatabaseUnchanged();
    release();
    EXPECT_EQ(instance.run(kMaster, restoreSql(kSales, goodCard)), std::string())
        << GetParam().what;
    // Proves that the second restore did replace the file: the card still has the rows that SetUp
    // deleted.
    EXPECT_NE(fileBytes(instance.databaseFile(kSales)), databaseBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseInUse,
    testing::Values(
        Holder{"a connection of this process",
               [](const LocalDbInstance& i) -> std::function<void()> {
                   // A std::function needs a closure that can be copied, which a captured
                   // unique_ptr would prevent, hence the shared_ptr. The lambda is mutable because
                   // reset changes its captured copy; that drops the last reference and ends the
                   // connection.
                   auto c = std::shared_ptr(i.connect(kSales));
                   return [c]() mutable { c.reset(); };
               }},
        Holder{"a connection of another process",
               [](const LocalDbInstance& i) -> std::function<void()> {
                   auto child = std::make_shared<HoldingChild>([&i] {
                       // Static, so the connection outlives the call of this lambda. As a local it
                       // would be closed on return and the child would hold nothing.
                       static std::unique_ptr<localdb::EngineConnection> c;
                       c = i.connect(kSales);
                       return true;
                   });
                   // Checked before the restore is tried. Otherwise a child that could not open
                   // the database would show up only as a restore that was wrongly let through.
                   EXPECT_TRUE(child->holding());
                   return [child] { child->kill(); };
               }},
        Holder{"an idle connection of another program, in another process",
               [](const LocalDbInstance& i) -> std::function<void()> {
                   auto reader = std::make_shared<HoldingChild>([&i] {
                       // Passing false for close leaves the handle open in the child after the
                       // SELECT has finished.
                       return execOn(i.databaseFile(kSales), "SELECT count(*) FROM t", false);
                   });
                   EXPECT_TRUE(reader->holding());
                   return [reader] { reader->kill(); };
               },
               true},
        Holder{"an idle connection of another program, in this process",
               [](const LocalDbInstance& i) -> std::function<void()> {
                   sqlite3* db = nullptr;
                   sqlite3_open(i.databaseFile(kSales).toUtf8().constData(), &db);
                   // sqlite3_open by itself does not read the file yet. The SELECT makes the
                   // connection do so and take the lock that the restore has to notice.
                   EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM t", nullptr, nullptr, nullptr),
                             SQLITE_OK);
                   return [db] { sqlite3_close(db); };
               },
               true},
        Holder{"a write transaction of another program",
               [](const LocalDbInstance& i) -> std::function<void()> {
                   sqlite3* db = nullptr;
                   sqlite3_open(i.databaseFile(kSales).toUtf8().constData(), &db);
                   // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open
                   // through the refused restore.
                   EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM t WHERE id = 1",
                                          nullptr, nullptr, nullptr),
                             SQLITE_OK);
                   return [db] {
                       // Rolled back before the close, so the deleted row does not reach the file
                       // and the database is free for the second restore.
                       sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                       sqlite3_close(db);
                   };
               }}));

// The restore runs over a connection to the very database it replaces.
TEST_F(LocalDbRestoreFailure, RestoreOverAConnectionToTheSameDatabaseIsRefused) {
    // The statement's own connection counts as a user of the database too, even with nobody else
    // connected.
    EXPECT_EQ(instance.run(kSales, restoreSql(kSales, goodCard)),
              restoreFailed(QStringLiteral(
                  "Exclusive access could not be obtained because the database is in use.")));
    expectDatabaseUnchanged();
}

class LocalDbBackupFailure : public testing::Test {
protected:
    void SetUp() override { instance.makeDatabase(kSales, 100); }

    // The caller gives the number and the text in brackets; the full stop is added here. Both
    // values go into one arg call, which fills the places in a single pass, so a percent sign in
    // the path is not taken for a place to fill.
    std::string cannotOpen(const QString& device, const char* osError) const {
        return backupFailed(
            QStringLiteral("Cannot open backup device '%1'. Operating system error %2.")
                .arg(device, QString::fromLatin1(osError)));
    }

    LocalDbInstance instance;
};

TEST_F(LocalDbBackupFailure, DatabaseThatDoesNotExist) {
    const QString card = instance.card(QStringLiteral("card"));
    EXPECT_EQ(instance.run(kMaster, backupSql(QStringLiteral("nosuch"), card)),
              backupFailed(QStringLiteral("Database 'nosuch' does not exist. Make sure that the "
                                          "name is entered correctly.")));
    // The refusal must come before the card is created, or an empty file would be left behind.
    EXPECT_FALSE(QFileInfo::exists(card));
}

TEST_F(LocalDbBackupFailure, PathsThatCannotBeOpened) {
    const QString missingDirectory = instance.card(QStringLiteral("nosuch/card"));
    EXPECT_EQ(instance.run(kSales, backupSql(kSales, missingDirectory)),
              cannotOpen(missingDirectory, "3(The system cannot find the path specified.)"));
    const QString plainFile = instance.card(QStringLiteral("plain"));
    writeFile(plainFile, "x");
    // A plain file in the place of a directory must read as a missing path, error 3, just like a
    // directory that does not exist.
    const QString underAFile = plainFile + QStringLiteral("/card");
    EXPECT_EQ(instance.run(kSales, backupSql(kSales, underAFile)),
              cannotOpen(underAFile, "3(The system cannot find the path specified.)"));
    EXPECT_EQ(instance.run(kSales, backupSql(kSales, instance.cards())),
              cannotOpen(instance.cards(), "5(Access is denied.)"));
    // Only the file made by the test may be there: none of the three refused backups left a card.
    EXPECT_EQ(QDir(instance.cards()).entryList(QDir::Files), QStringList{u"plain"_qs});
}

TEST_F(LocalDbBackupFailure, DirectoryWithoutWritePermission) {
    QString card;
    if (::geteuid() == 0) {
        // Permission bits do not stop root; /sys refuses new files to everyone.
        card = QStringLiteral("/sys/2024-05-01 1432.sales");
    } else {
        const QString locked = instance.card(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(locked));
        // The owner keeps the right to read and to search the directory and loses the right to
        // write. Search permission is needed for the last check, which could not otherwise tell a
        // missing card from one it may not see.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        card = QDir(locked).filePath(QStringLiteral("card"));
    }
    EXPECT_EQ(instance.run(kSales, backupSql(kSales, card)),
              cannotOpen(card, "5(Access is denied.)"));
    EXPECT_FALSE(QFileInfo::exists(card));
}

// A backup to an existing card adds a set to it, so the file has to be recognized as a card before
// anything is written. The user's bytes must come through untouched.
TEST_F(LocalDbBackupFailure, FileThatIsNoBackupIsNotAppendedTo) {
    const QString card = instance.card(QStringLiteral("notes.txt"));
    writeFile(card, "my notes\n");
    EXPECT_EQ(
        instance.run(kSales, backupSql(kSales, card)),
        backupFailed(
            QStringLiteral("\"%1\" is not a backup card (its file format is wrong).").arg(card)));
    EXPECT_EQ(fileBytes(card), QByteArray("my notes\n"));
}

TEST_F(LocalDbBackupFailure, FileEndingInACutShortSetIsNotAppendedTo) {
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
    // Ten bytes off the end leave 22 of the 32-byte trailer, so the last set is begun but not
    // finished.
    const QByteArray cut = fileBytes(card).left(fileBytes(card).size() - 10);
    writeFile(card, cut);
    const QString result = QString::fromStdString(instance.run(kSales, backupSql(kSales, card)));
    // Only the beginning and the end are compared, which leaves room for details between them.
    EXPECT_TRUE(result.startsWith(
        QStringLiteral("The backup card \"%1\" is damaged: the structure of its backup sets is "
                       "wrong.")
            .arg(card)))
        << result.toStdString();
    EXPECT_TRUE(result.endsWith(u"\nBACKUP DATABASE is terminating abnormally."));
    EXPECT_EQ(fileBytes(card), cut);
}

TEST_F(LocalDbBackupFailure, DatabaseFileThatIsNoDatabase) {
    // 8192 bytes of one letter are long enough for a database header but do not begin with
    // SQLite's signature. The message must name this file and not the card.
    writeFile(instance.databaseFile(QStringLiteral("junk")), QByteArray(8192, 'j'));
    const QString card = instance.card(QStringLiteral("card"));
    EXPECT_EQ(instance.run(kMaster, backupSql(QStringLiteral("junk"), card)),
              backupFailed(QStringLiteral("The header for file '%1' is not a valid database file "
                                          "header. The PageAudit property is incorrect.")
                               .arg(instance.databaseFile(QStringLiteral("junk")))));
    EXPECT_FALSE(QFileInfo::exists(card));
}

// A NUL cuts a name short where the operating system reads it: refused before anything is
// opened, as the server refuses a name of wrong syntax.
struct NulInName {
    const char* what;
    bool restore;
    bool inDatabase;   // else in the path of the backup file
    bool asParameter;  // the path given as a statement parameter
};

void PrintTo(const NulInName& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class NameWithNul : public LocalDbRestoreFailure, public testing::WithParamInterface<NulInName> {};

TEST_P(NameWithNul, IsRefusedAsAnInvalidName) {
    const NulInName& c = GetParam();
    // What the cut name would reach: a card of sales at ".../nul", and the database "sa".
    const QString cut = instance.card(QStringLiteral("nul"));
    // With a real card at the cut name, a path that stopped at the NUL would work: the restore
    // would succeed and the backup would add a set to this file. Either would show in the checks
    // below.
    ASSERT_TRUE(QFile::copy(goodCard, cut));
    const QString device = c.inDatabase ? goodCard : cut + QChar(0) + QStringLiteral("tail");
    const QString database =
        c.inDatabase ? QStringLiteral("sa") + QChar(0) + QStringLiteral("les") : kSales;
    // All four values go into one arg call, so a percent sign in a name or a path is not read as
    // another place to fill. The question mark stands for the path when it is given as a
    // parameter.
    const QString sql = QStringLiteral("%1 DATABASE %2 %3 DISK = %4")
                            .arg(c.restore ? u"RESTORE"_qs : u"BACKUP"_qs,
                                 dbcheck::bracketed(database), c.restore ? u"FROM"_qs : u"TO"_qs,
                                 c.asParameter ? u"?"_qs : dbcheck::literal(device));
    const QByteArray cardBefore = fileBytes(cut);
    const auto connection = instance.connect(kMaster);
    // Listed after the connection is made, so whatever connecting creates is already counted and
    // only files made by the statement would differ.
    const QStringList databasesBefore = QDir(instance.directory()).entryList(QDir::Files);

    // Stays empty when nothing is thrown, so a statement that is wrongly accepted fails the
    // comparison of messages.
    std::string result;
    try {
        std::vector<dataaccess::Value> parameters;
        if (c.asParameter) {
            parameters.push_back(device);
        }
        connection->execute(sql, parameters, 30);
    } catch (const Failure& f) {
        result = f.message().toStdString();
    }
    // The message quotes the device even where the NUL is in the database name; the device is then
    // the good card's ordinary path.
    const QString message =
        QStringLiteral(
            "Cannot open backup device '%1'. Operating system error 123(The filename, directory "
            "name, or volume label syntax is incorrect.).")
            .arg(device);
    EXPECT_EQ(result, c.restore ? restoreFailed(message) : backupFailed(message)) << c.what;
    EXPECT_EQ(fileBytes(cut), cardBefore);
    expectDatabaseUnchanged();
    EXPECT_EQ(QDir(instance.directory()).entryList(QDir::Files), databasesBefore);
}

// Backup and restore each get the NUL in a literal path, in a path parameter and in the database
// name. The name is part of the statement's text, so it has no parameter case.
INSTANTIATE_TEST_SUITE_P(Table, NameWithNul,
                         testing::Values(NulInName{"backup, path", false, false, false},
                                         NulInName{"backup, path as parameter", false, false, true},
                                         NulInName{"backup, database", false, true, false},
                                         NulInName{"restore, path", true, false, false},
                                         NulInName{"restore, path as parameter", true, false, true},
                                         NulInName{"restore, database", true, true, false}));

}  // namespace
