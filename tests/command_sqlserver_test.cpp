// `backup-disk backup` and `backup-disk verify` on the SQL Server route: the catalogue names a
// server at host,port with a login fragment, and a scripted peer answers as the server would.
#include "config/BackupRecordFile.h"
#include "core/ServerStatements.h"
#include "support/ProgramWorld.h"
#include "support/TdsPeer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

namespace {

// Drives backup and verify against a scripted SQL Server peer and checks both sides: the logins
// and batches the peer recorded, and the program's exit code, output and files. Each test first
// calls start(), which brings up the peer and then a catalogue pointing at it; only then can
// cards() and batches() be used. The peer executes nothing and writes no card, so a card that must
// exist is created as an empty file. The database name is not ASCII, so the comparisons also cover
// its encoding.
const QString kDatabase = QStringLiteral("销售账套");

// A missing key, or an event that is not an object, gives an empty string, so a comparison with a
// real value fails instead of crashing.
QString field(const QJsonValue& event, const char* name) {
    return event.toObject().value(QLatin1String(name)).toString();
}

// The verify statement answered as the server answers it: valid, or the card cannot be opened.
// A backup gets the server's short success.
QByteArray scenario(bool cardValid) {
    // The failing answer carries two errors and a final done marked as an error. The peer fills
    // {path} from the group of that name in the verify rule's pattern, so the message names the
    // card that was asked about.
    const QByteArray verifyAnswer = cardValid
                                        ? R"([{"info": {"number": 3262, "state": 1, "class": 0,
                            "text": "The backup set on file 1 is valid."}},
                  {"done": {}}])"
                                        : R"([{"error": {"number": 3201, "state": 1, "class": 16,
                             "text": "Cannot open backup device '{path}'. Operating system error 2(The system cannot find the file specified.)."}},
                  {"error": {"number": 3013, "state": 1, "class": 16,
                             "text": "VERIFY DATABASE is terminating abnormally."}},
                  {"done": {"error": true}}])";
    // The backslashes are doubled for JSON, not for C++: the raw literals pass them on as written.
    // A raw literal ends at the first closing parenthesis followed directly by a double quote, so
    // no pattern or text may contain that pair.
    return R"({"rules": [
      {"name": "verify",
       "match": "(?is)^\\s*RESTORE\\s+VERIFYONLY\\s+FROM\\s+DISK\\s*=\\s*N'(?P<path>(?:[^']|'')*)'",
       "response": )" +
           verifyAnswer + R"(},
      {"name": "backup",
       "match": "(?is)^\\s*BACKUP\\s+DATABASE\\s+\\[(?P<db>[^\\]]+)\\]",
       "response": [
         {"info": {"number": 4035, "state": 1, "class": 0,
                   "text": "Processed 344 pages for database '{db}', file '{db}' on file 1."}},
         {"done": {"more": true}},
         {"info": {"number": 3014, "state": 1, "class": 0,
                   "text": "BACKUP DATABASE successfully processed 346 pages in 0.071 seconds (38.072 MB/sec)."}},
         {"done": {}}]}
    ]})";
}

class CommandSqlServer : public testing::Test {
protected:
    // The peer answers from a named scenario of its own or from one written here.
    void start(const QString& scenarioName) {
        // The peer comes first because its address goes into the catalogue that ProgramWorld
        // writes.
        peer_ = std::make_unique<TdsPeer>(scenarioName);
        ASSERT_TRUE(peer_->isListening());
        world_ = std::make_unique<ProgramWorld>(kDatabase, peer_->dataSource(),
                                                QStringLiteral("User ID=sa;"),
                                                QStringLiteral("Password=secret;"));
        ASSERT_TRUE(world_->isValid());
    }
    // Call the other overload with a QString: a plain character literal would convert to bool and
    // end up here.
    void start(bool cardValid) {
        ASSERT_TRUE(scenarioDir_.isValid());
        const QString file = scenarioDir_.filePath(QStringLiteral("scenario.json"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(scenario(cardValid));
        // Closing flushes the scenario to disk before the peer is given its path.
        out.close();
        start(file);
    }

    // Symbolic links are resolved so that expected paths match those in the statements and the
    // output. The directory must exist, or the result is empty.
    QString cards() const { return QFileInfo(world_->cards()).canonicalFilePath(); }
    QStringList batches() const {
        QStringList texts;
        for (const QJsonValue& batch : peer_->events(QStringLiteral("batch"))) {
            texts.append(field(batch, "text"));
        }
        return texts;
    }

    // Members are destroyed in reverse order: the world goes first, then the peer, and the
    // directory with its scenario file last.
    QTemporaryDir scenarioDir_;
    std::unique_ptr<TdsPeer> peer_;
    std::unique_ptr<ProgramWorld> world_;
};

TEST_F(CommandSqlServer, BackupSendsTheWindowsStatementAndPrintsWhatTheServerSays) {
    start(QStringLiteral("backup-ok"));

    const auto run = world_->run({QStringLiteral("backup"), QStringLiteral("--dir"), cards()});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList sent = batches();
    ASSERT_EQ(sent.size(), 1);
    // The card's name depends on the time of the run, so it is cut out of the statement: the
    // prefix goes from the front and the closing quote from the end. Rebuilding the statement from
    // that name then checks the whole text.
    const QString prefix =
        QStringLiteral("BACKUP DATABASE [销售账套] TO DISK = N'") + cards() + QStringLiteral("/");
    EXPECT_TRUE(sent[0].startsWith(prefix)) << sent[0].toStdString();
    const QString card = sent[0].mid(prefix.size()).chopped(1);
    EXPECT_EQ(sent[0], statements::backupStatement(kDatabase, cards() + u'/' + card));

    const QJsonArray logins = peer_->events(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(field(logins[0], "user"), QStringLiteral("sa"));
    EXPECT_EQ(field(logins[0], "password"), QStringLiteral("secret"));
    EXPECT_EQ(field(logins[0], "database"), kDatabase);

    // Every progress report of the server, in order, then the completion.
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 15) << run.out.toStdString();
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("%1 percent processed.").arg((i + 1) * 10)))
            << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[12].endsWith(
        QStringLiteral("BACKUP DATABASE successfully processed 346 pages in 0.071 seconds "
                       "(38.072 MB/sec).")));
    EXPECT_EQ(lines[13], QStringLiteral("The database \"销售账套\" is backed up."));
    // The server's disk is not this machine's: the card is named, its size is not known here.
    EXPECT_EQ(lines[14], QStringLiteral("Backup card: ") + cards() + u'/' + card);
    // The directory is remembered after a success; the failing backup below must leave no record
    // file at all.
    EXPECT_EQ(config::rememberedDirectory(kDatabase), cards());
}

TEST_F(CommandSqlServer, BackupThatTheServerFailsLateFailsAndRecordsNothing) {
    start(QStringLiteral("backup-fail-late"));

    const auto run = world_->run({QStringLiteral("backup"), QStringLiteral("--dir"), cards()});

    EXPECT_EQ(run.exitCode, 1);
    // Both of the server's errors must reach the user, the cause as well as the closing message.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot open backup device")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("BACKUP DATABASE is terminating abnormally.")));
    EXPECT_FALSE(QFileInfo::exists(config::backupRecordFilePath(kDatabase)));
}

TEST_F(CommandSqlServer, VerifyRunsOnMasterAndReportsAValidCard) {
    start(true);
    const QString card = world_->card(QStringLiteral("2024-05-01 1432.销售账套"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. Empty
    // is enough, since the verdict comes from the peer.
    QFile(card).open(QIODevice::WriteOnly);

    const auto run = world_->run({QStringLiteral("verify"), card});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("The backup set on file 1 is valid.\n")))
        << run.out.toStdString();
    // Exactly one batch is expected, so an extra query sent along with the check would fail here.
    EXPECT_EQ(batches(), QStringList{statements::verifyStatement(card)});
    const QJsonArray logins = peer_->events(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1);
    // The login names master, although the catalogue names kDatabase.
    EXPECT_EQ(field(logins[0], "database"), QStringLiteral("master"));
}

TEST_F(CommandSqlServer, VerifyOfACardTheServerCannotReadFails) {
    start(false);
    const QString card = world_->card(QStringLiteral("2024-05-01 1432.销售账套"));
    QFile(card).open(QIODevice::WriteOnly);

    const auto run = world_->run({QStringLiteral("verify"), card});

    EXPECT_EQ(run.exitCode, 1);
    // The path has travelled to the peer in the statement and back in its message.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot open backup device '%1'").arg(card)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("VERIFY DATABASE is terminating abnormally.")));
    EXPECT_EQ(run.out, QString());
}

// With --keep the server checks the new card before any older one goes, then each older card
// from the newest down before it is counted or goes; a new card it finds bad keeps them all.
// (The peer writes no card, so only the older cards count here.)
class CommandSqlServerKeep : public CommandSqlServer, public testing::WithParamInterface<bool> {};

// The backup itself succeeds in both runs; only the answer to the verify statement differs, so a
// bad check alone must turn the exit code to 1.
TEST_P(CommandSqlServerKeep, OldCardsGoOnlyAfterTheServerHasCheckedTheNewOne) {
    const bool valid = GetParam();
    start(valid);
    const QString oldest = world_->card(QStringLiteral("2020-01-01 0000.销售账套"));
    const QString older = world_->card(QStringLiteral("2020-01-02 0000.销售账套"));
    // Older than the other two but with another database's suffix, so it must survive both runs.
    const QString other = world_->card(QStringLiteral("2019-01-01 0000.other"));
    for (const QString& file : {oldest, older, other}) {
        QFile(file).open(QIODevice::WriteOnly);
    }

    const auto run = world_->run({QStringLiteral("backup"), QStringLiteral("--dir"), cards(),
                                  QStringLiteral("--keep"), QStringLiteral("1")});

    EXPECT_EQ(run.exitCode, valid ? 0 : 1) << run.err.toStdString();
    const QStringList sent = batches();
    // A valid run sends the backup, the check of the new card and one check for each of the two
    // older ones, four in all. With a bad new card it stops after the second.
    ASSERT_EQ(sent.size(), valid ? 4 : 2);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("BACKUP DATABASE [销售账套] TO DISK = N'")));
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("RESTORE VERIFYONLY FROM DISK = N'")));
    if (valid) {
        EXPECT_EQ(sent[2], statements::verifyStatement(older));
        EXPECT_EQ(sent[3], statements::verifyStatement(oldest));
    }
    // With --keep 1 the new card takes the only place, so both older cards go when it is valid and
    // both stay when it is not.
    EXPECT_EQ(QFileInfo::exists(oldest), !valid);
    EXPECT_EQ(QFileInfo::exists(older), !valid);
    EXPECT_TRUE(QFileInfo::exists(other));
}

INSTANTIATE_TEST_SUITE_P(ServerVerify, CommandSqlServerKeep, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names.
                             return std::string(info.param ? "valid" : "not_valid");
                         });

}  // namespace
