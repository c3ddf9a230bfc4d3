// What a connection to an instance leaves in the instance directory: the temporary file of a
// killed restore is cleared by the next connection, whichever database it is on; a restore
// still under way keeps its own; a connection to a database that does not exist makes no file.
#include "localdb/database/DatabaseFiles.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>
#include <string>

namespace {

using dbcheck::contentDigest;
using localdb::io::progress::Point;

// The tests read the instance directory as a sorted list of file names and check what connecting
// does to it. The fixture makes a card of sales and then changes sales. A child process restores
// that card and is halted just before the replacement, when its temporary file is on disk. One
// test kills the child there and connects afterwards; another connects while the child waits, then
// lets it finish. The last needs no restore and compares whole listings.
const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

// Hidden files are listed too, so a file with a leading dot would still show.
QStringList namesOf(const LocalDbInstance& instance) {
    return QDir(instance.directory()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

std::string filesOf(const LocalDbInstance& instance) {
    return namesOf(instance).join(u", ").toStdString();
}

// Matches any name containing ".restore-", whoever made the file; empty text means there is none.
std::string restoreTemporaries(const LocalDbInstance& instance) {
    return namesOf(instance).filter(u".restore-").join(u", ").toStdString();
}

// A card of sales, and sales changed since, so that a restore has something to change.
class LocalDbConnection : public testing::Test {
protected:
    void SetUp() override {
        instance.makeDatabase(kSales, 2000, 1000);
        instance.makeDatabase(QStringLiteral("other"), 10);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
        // Taken after the backup and before the DELETE, so it is the digest of what the card
        // holds.
        digestOfCard = contentDigest(instance.databaseFile(kSales));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(instance.databaseFile(kSales).toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "DELETE FROM t WHERE id > 100", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // The DELETE's own result is not read; this shows that it took effect. Were the digests
        // equal, a restore that did nothing would pass.
        ASSERT_NE(contentDigest(instance.databaseFile(kSales)), digestOfCard);
    }

    // Runs on master, so the restore's own connection is not one to the database it replaces.
    std::string restore() const { return instance.run(kMaster, restoreSql(kSales, card)); }

    // Must stay above card, whose initializer calls it: members are initialized in order of
    // declaration.
    LocalDbInstance instance;
    const QString card = instance.card(QStringLiteral("card"));
    QString digestOfCard;
};

struct Connecting {
    const char* what;
    const char* database;
};

void PrintTo(const Connecting& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class LeftoverOfAKilledRestore : public LocalDbConnection,
                                 public testing::WithParamInterface<Connecting> {};

TEST_P(LeftoverOfAKilledRestore, IsRemovedByTheNextConnection) {
    {
        // A killed process runs no destructors or handlers, so the restore cannot tidy up after
        // itself.
        StoppedChild restoring(Point::BeforeReplace, 0, [&] { return restore(); });
        ASSERT_TRUE(restoring.stopped());
        restoring.kill();
    }
    const QStringList leftovers = namesOf(instance).filter(u".restore-");
    ASSERT_EQ(leftovers.size(), 1);
    // SQLite's DELETE normally leaves the freed pages in the file, so sales still has its full
    // size to compare with.
    EXPECT_EQ(QFileInfo(QDir(instance.directory()).filePath(leftovers[0])).size(),
              QFileInfo(instance.databaseFile(kSales)).size())
        << "the killed restore's file is not the full copy";

    // Names only alike to the engine's own temporary files are someone else's.
    const QStringList strangers = {
        QStringLiteral("sales.mdf.restore-abc"), QStringLiteral("sales.mdf.restore-ABCDEF.keep"),
        QStringLiteral("notes.restore-ABCDEF"), QStringLiteral("sales.mdf.restore-AB%DEF")};
    // Each name differs in its own way: a three-letter tail, an extra ending, no .mdf, a % in the
    // tail.
    for (const QString& name : strangers) {
        QFile f(QDir(instance.directory()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    const auto connection = instance.connect(QString::fromUtf8(GetParam().database));
    QStringList expected = strangers;
    // Puts them in the listing's order: notes first, then the tails AB%DEF, ABCDEF.keep and abc. A
    // surviving leftover would add a name and break the match.
    expected.sort();
    EXPECT_EQ(restoreTemporaries(instance), expected.join(u", ").toStdString()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, LeftoverOfAKilledRestore,
                         testing::Values(Connecting{"to master", "master"},
                                         Connecting{"to the database restored", "sales"},
                                         Connecting{"to another database", "other"},
                                         Connecting{"to a database that does not exist",
                                                    "nosuch"}));

TEST_F(LocalDbConnection, KeepsTheTemporaryFileOfARestoreUnderWay) {
    StoppedChild restoring(Point::BeforeReplace, 0, [&] { return restore(); });
    ASSERT_TRUE(restoring.stopped());
    const std::string underWay = restoreTemporaries(instance);
    // Without a file here, the comparison after connecting would pass on two empty texts.
    ASSERT_NE(underWay, std::string());

    instance.connect(kMaster);
    instance.connect(QStringLiteral("other"));
    EXPECT_EQ(restoreTemporaries(instance), underWay);

    // The file was still needed: the resumed restore must succeed, bring back the card's content
    // and leave no temporary file.
    EXPECT_EQ(restoring.resume(), std::string());
    EXPECT_EQ(contentDigest(instance.databaseFile(kSales)), digestOfCard);
    EXPECT_EQ(restoreTemporaries(instance), std::string());
}

TEST_F(LocalDbConnection, ToADatabaseThatDoesNotExistMakesNoFile) {
    const std::string before = filesOf(instance);
    {
        const auto connection = instance.connect(QStringLiteral("nosuch"));
        EXPECT_EQ(filesOf(instance), before);
    }
    // The connection has ended with its block, so this also catches a file made on closing.
    EXPECT_EQ(filesOf(instance), before);
    EXPECT_FALSE(
        QFileInfo::exists(localdb::database::lockFilePath(instance.directory(), u"nosuch"_qs)));
}

}  // namespace
