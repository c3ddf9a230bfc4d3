// Backups and restores that succeed: the round trip, appending sets, awkward names and paths,
// and the statements arriving through the query component as the window sends them.
#include "common/Failure.h"
#include "config/ToolSettings.h"
#include "dataaccess/Query.h"
#include "localdb/Engine.h"
#include "localdb/database/DatabaseFiles.h"
#include "support/BackupStatements.h"
#include "support/LocalDbInstance.h"
#include "support/ScopedEnv.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <ostream>
#include <string>

namespace {

using dbcheck::contentDigest;

// Changes the database behind the engine's back, so that a later restore has something to undo. A
// failed ASSERT leaves only this helper and the calling test goes on, which is why a test that
// relies on the change compares digests itself.
void deleteSomeRows(const QString& databaseFile) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM t WHERE id % 3 = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// The page count reported by the backup is captured once and then expected in three more places:
// the backup's own summary and both messages of the restore. The count itself is only bounded from
// below, so the test does not depend on exactly how SQLite lays out the file.
TEST(LocalDbRoundTrip, RestoreBringsBackTheBackedUpData) {
    LocalDbInstance instance;
    instance.makeDatabase(QStringLiteral("sales"), 2000, 200);
    const QString before = contentDigest(instance.databaseFile(QStringLiteral("sales")));
    const QString card = instance.card(QStringLiteral("2024-05-01 1432.sales"));

    auto target = instance.connect(QStringLiteral("sales"));
    target->execute(backupSql(QStringLiteral("sales"), card), {}, 30);
    // Fatal, because the messages are indexed right after it.
    ASSERT_EQ(target->messages().size(), 2);
    const QRegularExpression processed(
        QStringLiteral("^Processed (\\d+) pages for database 'sales', file 'sales' on file 1\\.$"));
    const auto m = processed.match(target->messages()[0]);
    ASSERT_TRUE(m.hasMatch()) << target->messages()[0].toStdString();
    EXPECT_GT(m.captured(1).toInt(), 100);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^BACKUP DATABASE successfully processed %1 pages in "
                                          "\\d+\\.\\d{3} seconds \\(\\d+\\.\\d{3} MB/sec\\)\\.$")
                               .arg(m.captured(1)))
            .match(target->messages()[1])
            .hasMatch())
        << target->messages()[1].toStdString();
    // The connection to the database is given up before its file is changed directly and then
    // replaced by the restore.
    target.reset();

    deleteSomeRows(instance.databaseFile(QStringLiteral("sales")));
    // Proves that the deletion changed the contents. Otherwise a restore that did nothing would
    // pass the comparison below.
    ASSERT_NE(contentDigest(instance.databaseFile(QStringLiteral("sales"))), before);

    // The restore runs from master, so the connection issuing it is not one to the database being
    // replaced.
    auto master = instance.connect(QStringLiteral("master"));
    master->execute(restoreSql(QStringLiteral("sales"), card), {}, 30);
    EXPECT_EQ(contentDigest(instance.databaseFile(QStringLiteral("sales"))), before);
    EXPECT_EQ(dbcheck::integrityCheck(instance.databaseFile(QStringLiteral("sales"))), u"ok");
    ASSERT_EQ(master->messages().size(), 2);
    EXPECT_EQ(master->messages()[0],
              QStringLiteral("Processed %1 pages for database 'sales', file 'sales' on file 1.")
                  .arg(m.captured(1)));
    // Only the beginning is compared, as the time that follows differs from run to run.
    EXPECT_TRUE(master->messages()[1].startsWith(
        QStringLiteral("RESTORE DATABASE successfully processed %1 pages in ").arg(m.captured(1))));
    // Nothing of the restore's work is left beside the database.
    EXPECT_EQ(QDir(instance.directory()).entryList(QDir::Files).filter(u".restore-").size(), 0);
}

// Two backups of different contents go into one card. The first must stay as it was byte for byte,
// and a restore that names no set must bring back the first and not the latest.
TEST(LocalDbRoundTrip, BackupToAnExistingFileAppendsAndRestoreTakesTheFirstSet) {
    LocalDbInstance instance;
    const QString name = QStringLiteral("sales");
    instance.makeDatabase(name, 500);
    const QString first = contentDigest(instance.databaseFile(name));
    const QString card = instance.card(QStringLiteral("card"));
    // run gives back the text of the failure, so an empty string means success, and a failing
    // comparison prints the reason.
    ASSERT_EQ(instance.run(name, backupSql(name, card)), std::string());
    const QByteArray afterFirst = dbcheck::fileBytes(card);

    deleteSomeRows(instance.databaseFile(name));
    const QString second = contentDigest(instance.databaseFile(name));
    // This backup goes through a connection of its own instead of run, because its messages are
    // needed: the set's number in the card is reported there.
    auto target = instance.connect(name);
    target->execute(backupSql(name, card), {}, 30);
    EXPECT_TRUE(target->messages()[0].endsWith(u"on file 2."))
        << target->messages()[0].toStdString();
    target.reset();

    const QByteArray afterSecond = dbcheck::fileBytes(card);
    EXPECT_GT(afterSecond.size(), afterFirst.size());
    // Growth alone would not show an append. The old card has to be an exact prefix of the new
    // one.
    EXPECT_TRUE(afterSecond.startsWith(afterFirst)) << "the earlier set was rewritten";

    ASSERT_EQ(instance.run(QStringLiteral("master"), restoreSql(name, card)), std::string());
    EXPECT_EQ(contentDigest(instance.databaseFile(name)), first);
    // The two states must differ, or the digest check above could not tell which set was restored.
    EXPECT_NE(first, second);
}

// One row of the table below: the database's name, and the file name of its card, both in UTF-8.
struct NameAndPath {
    const char* database;
    const char* cardName;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameAndPath. Without it the parameter would be printed as the raw bytes of two pointers.
void PrintTo(const NameAndPath& c, std::ostream* os) {
    *os << caseLabel(c.cardName);
}

class LocalDbAwkwardNames : public testing::TestWithParam<NameAndPath> {};

// The names hold characters that mean something in SQL or in a path. The backup and the restore
// have to treat them as plain text, reach the right database and keep its file inside the instance
// directory.
TEST_P(LocalDbAwkwardNames, RoundTripKeepsTheDatabaseInItsOwnFile) {
    LocalDbInstance instance;
    const QString name = QString::fromUtf8(GetParam().database);
    instance.makeDatabase(name, 300);
    // A bystander: if an awkward name led to the wrong file, this database's digest would change.
    instance.makeDatabase(QStringLiteral("other"), 10);
    const QString before = contentDigest(instance.databaseFile(name));
    const QString other = contentDigest(instance.databaseFile(QStringLiteral("other")));
    const QString card = instance.card(QString::fromUtf8(GetParam().cardName));

    ASSERT_EQ(instance.run(name, backupSql(name, card)), std::string());
    EXPECT_TRUE(QFileInfo(card).isFile());
    deleteSomeRows(instance.databaseFile(name));
    ASSERT_EQ(instance.run(QStringLiteral("master"), restoreSql(name, card)), std::string());

    EXPECT_EQ(contentDigest(instance.databaseFile(name)), before);
    EXPECT_EQ(contentDigest(instance.databaseFile(QStringLiteral("other"))), other);
    // The database file is a plain file directly in the instance directory.
    EXPECT_EQ(QFileInfo(instance.databaseFile(name)).absolutePath(),
              QFileInfo(instance.directory()).absoluteFilePath());
}

// A ] ends a bracketed identifier and a ' ends a string literal, so the first and third rows fail
// unless both are escaped in the statements. The third database name would also climb out of the
// directory if used as a path, and its %2F would turn into a slash if decoded. The last row's
// leading dot makes a hidden file on Unix.
INSTANTIATE_TEST_SUITE_P(Table, LocalDbAwkwardNames,
                         testing::Values(NameAndPath{"a]b", "it's a card"},
                                         NameAndPath{"销售数据", "2024-05-01 1432.销售数据"},
                                         NameAndPath{"../x/.y %2F", "''"},
                                         NameAndPath{".hidden", "n.bak"}));

TEST(LocalDbRoundTrip, RestoreCreatesADatabaseThatDoesNotExist) {
    LocalDbInstance instance;
    const QString name = QStringLiteral("sales");
    instance.makeDatabase(name, 200);
    const QString before = contentDigest(instance.databaseFile(name));
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(name, backupSql(name, card)), std::string());
    // Fatal, since with the file still there the restore would only replace a database, which
    // other tests cover.
    ASSERT_TRUE(QFile::remove(instance.databaseFile(name)));

    // With its file gone the database cannot be the one connected to, so the statement is run from
    // master.
    ASSERT_EQ(instance.run(QStringLiteral("master"), restoreSql(name, card)), std::string());
    EXPECT_EQ(contentDigest(instance.databaseFile(name)), before);
}

TEST(LocalDbRoundTrip, WalDatabaseIsCopiedWithItsLog) {
    LocalDbInstance instance;
    const QString name = QStringLiteral("sales");
    instance.makeDatabase(name, 300, 100, /*wal=*/true);
    // A connection that stays open keeps committed rows in the log, not the main file.
    sqlite3* db = nullptr;
    // This connection must stay open until the backup is done. When the last connection to a WAL
    // database closes, SQLite copies the log into the main file and deletes it, and the main file
    // alone would then be enough.
    ASSERT_EQ(sqlite3_open(instance.databaseFile(name).toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES (100000, x'01')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Taken while the log is still in place, so it includes row 100000. A backup that copied only
    // the main file would lose that row and fail the comparison at the end.
    const QString withNewRow = contentDigest(instance.databaseFile(name));
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(name, backupSql(name, card)), std::string());
    // Empties the table after the backup, so that the restored rows can only come from the card.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the restore, so that no connection of the test still holds the file or its log
    // when the database is replaced.
    sqlite3_close(db);

    ASSERT_EQ(instance.run(QStringLiteral("master"), restoreSql(name, card)), std::string());
    EXPECT_EQ(contentDigest(instance.databaseFile(name)), withNewRow);
    EXPECT_EQ(dbcheck::integrityCheck(instance.databaseFile(name)), u"ok");
}

// The window's own way: the query component with the target and master connection strings.
TEST(LocalDbThroughQuery, BackupAndRestoreStatementsOfTheWindow) {
    // Declared before the two environment variables that point into it, so it is destroyed after
    // them.
    QTemporaryDir home;
    ScopedEnv data("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    ScopedEnv config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // The engine finds an instance by the name in the data source, so the last folder has to match
    // the ZT of the connection strings below, and the folders above it the root that
    // config::localDbRoot gives under XDG_DATA_HOME.
    const QString instanceDir = QDir(home.filePath(QStringLiteral("data")))
                                    .filePath(QStringLiteral("backup-disk/localdb/ZT"));
    localdb::database::createInstance(instanceDir);
    // Has to come before the first statement is executed, as the queries below reach the engine
    // only through their connection strings.
    localdb::registerEngine(&config::localDbRoot);

    const QString name = QStringLiteral("账套01");
    localdb::database::createDatabase(instanceDir, name);
    sqlite3* db = nullptr;
    const QString file = localdb::database::databaseFilePath(instanceDir, name);
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t(id INTEGER PRIMARY KEY, payload BLOB);"
                           "INSERT INTO t VALUES (1, x'0102'), (2, x'0304');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QString before = contentDigest(file);
    const QString card = home.filePath(QStringLiteral("2024-05-01 1432.账套01"));

    // The backup connects to the database itself, while the restore further down connects to
    // master. Each query is released before the test opens the file with SQLite or reads the
    // result.
    dataaccess::Query backup(QStringLiteral("ADOQuery1"));
    backup.setConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;"
                                              "Persist Security Info=False;Initial Catalog=%1;"
                                              "Data Source=(localdb)\\ZT")
                                   .arg(name));
    backup.clearSql();
    backup.addSql(backupSql(name, card));
    backup.execSql();
    backup.release();
    // Fatal, because without a card the restore below would have nothing to read.
    ASSERT_TRUE(QFileInfo(card).isFile());

    deleteSomeRows(file);
    // The table holds only ids 1 and 2, neither divisible by 3, so deleteSomeRows removes nothing
    // here. This deletes both rows, and the digest can match again only if the restore worked.
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    dataaccess::Query restore(QStringLiteral("ADOQuery2"));
    restore.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;"
                       "Persist Security Info=False;Initial "
                       "Catalog=master;Data Source=(localdb)\\ZT"));
    restore.clearSql();
    restore.addSql(restoreSql(name, card));
    restore.execSql();
    restore.release();
    EXPECT_EQ(contentDigest(file), before);

    // The card and the statement are the ones that have just worked, so the unknown instance NONE
    // is the only thing left to fail.
    dataaccess::Query missing(QStringLiteral("ADOQuery2"));
    missing.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=(localdb)\\NONE"));
    missing.addSql(restoreSql(name, card));
    try {
        missing.execSql();
        // Reached only if execSql returns normally, which would mean that some other instance had
        // answered.
        ADD_FAILURE() << "a missing instance was reached";
    } catch (const Failure& f) {
        // The text is checked as well as the type, so a Failure with another cause does not pass
        // for the missing instance.
        EXPECT_TRUE(f.message().contains(u"The specified LocalDB instance does not exist."))
            << f.what();
    }
}

}  // namespace
