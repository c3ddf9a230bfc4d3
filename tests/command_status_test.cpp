// `backup-disk status` as a monitoring check sees it: the newest card and the newest that passes
// its check, their ages against --max-age, how the last scheduled backup ended (recorded by
// `backup --scheduled`), and the desktop notice `status --notify` sends through the session
// bus's notification service when a scheduled run did not succeed.
#include "catalogue/CatalogueStrings.h"
#include "catalogue/CatalogueTarget.h"
#include "config/ScheduledRunRecord.h"
#include "config/ToolSettings.h"
#include "support/ProgramWorld.h"
#include "support/ScopedEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <ctime>

namespace {

// Card names in the tool's form, oldest first.
const QString kOlder = QStringLiteral("2026-01-01 0100.sales");
// Both names carry their date and hour. Tests that use the two cards together give kOlder the
// greater file age as well, so name and modification time agree on which card is the newer one.
const QString kNewer = QStringLiteral("2026-01-02 0100.sales");

// Sets access and modification time to now minus `hours`: 30 hours gives a time 108000 seconds
// back, and fractions of a second are cut off. The ASSERT only leaves this function; the calling
// test notes the failure but goes on.
void setAgeInHours(const QString& path, double hours) {
    const std::time_t when = std::time(nullptr) - std::time_t(hours * 3600);
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

// Output that is no JSON object gives an empty QJsonObject. Looking up a key in it yields an
// undefined value, so the tests can chain value(), toObject() and toString() without a null check,
// and a missing field turns up as an empty string, 0 or false.
QJsonObject jsonOf(const ProgramWorld::Run& run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

class CommandStatus : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test works with a world that
    // could not be set up.
    void SetUp() override { ASSERT_TRUE(world.isValid()); }

    // A real card of the database, under `name`, `hours` old; damaged ones have a byte of their
    // data changed, so that only the server's check tells them apart.
    void makeCard(const QString& name, double hours, bool damaged = false) {
        // The card is made in a directory of its own because the program picks the file name
        // itself. With the directory emptied first, the one file found there afterwards must be
        // the new card, and it can be renamed to whatever the test wants.
        const QString scratch = world.environment().workDirectory() + QStringLiteral("/scratch");
        QDir(scratch).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(scratch));
        const auto made = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), scratch});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QStringList cards = QDir(scratch).entryList(QDir::Files);
        ASSERT_EQ(cards.size(), 1);
        const QString path = world.card(name);
        // QFile::rename does not overwrite: asking for a name that already has a card fails here.
        // A test that reuses a name must remove the old card first.
        ASSERT_TRUE(QFile::rename(QDir(scratch).filePath(cards.first()), path));
        if (damaged) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Only one byte in the middle changes, so name and size stay as they were. XOR with a
            // value other than zero gives a different byte whatever was there: 0x00 becomes 0x5a,
            // and 0x5a becomes 0x00. The second seek is needed because reading the byte moved the
            // position past it.
            const qint64 middle = file.size() / 2;
            file.seek(middle);
            const char byte = file.read(1).at(0);
            file.seek(middle);
            file.write(QByteArray(1, char(byte ^ 0x5a)));
        }
        // Must come last. Writing the damaged byte sets the modification time to now, and the file
        // is closed, with its data flushed, only when the block above ends. Setting the age any
        // earlier would leave a damaged card looking brand new.
        setAgeInHours(path, hours);
    }

    // Puts the subcommand first and the card directory last: {"--max-age", "24"} becomes `status
    // --max-age 24 --dir <cards>`. The list is taken by value, so the caller's own list, such as a
    // table entry used for two runs, is not changed.
    ProgramWorld::Run status(QStringList arguments = {}) {
        arguments.prepend(QStringLiteral("status"));
        arguments += {QStringLiteral("--dir"), world.cards()};
        return world.run(arguments);
    }

    // GoogleTest builds a new fixture object for each test, so each has a ProgramWorld of its own.
    // The cases inside one table-driven test share it and must clear or replace what the case
    // before left.
    ProgramWorld world;
};

// Each case lays out its cards, then runs status twice, as text and with --json, and expects the
// same exit code from both. The JSON is then checked field by field against the files on disk.
TEST_F(CommandStatus, TellsTheNewestCardThatPassesAndItsAgeAgainstTheLimit) {
    const struct {
        const char* what;
        // Listed oldest first: the checks below take the last entry as the newest card.
        std::vector<std::tuple<QString, double, bool>> cards;  // name, hours old, damaged
        QStringList arguments;
        int exitCode;
        QString verdict;
        // A sound card that is over the age limit counts as none here. With --max-age 24, a good
        // card 30 hours old leaves this empty, just as a damaged one does.
        QString newestIntact;  // empty: none
    } cases[] = {
        {"no card", {}, {}, 1, QStringLiteral("Status: wrong: no backup card"), {}},
        {"one good card", {{kNewer, 2, false}}, {}, 0, QStringLiteral("Status: good"), kNewer},
        {"young enough",
         {{kNewer, 2, false}},
         {QStringLiteral("--max-age"), QStringLiteral("24")},
         0,
         QStringLiteral("Status: good"),
         kNewer},
        {"too old",
         {{kNewer, 30, false}},
         {QStringLiteral("--max-age"), QStringLiteral("24")},
         1,
         QStringLiteral("Status: wrong: no backup card of the last 24 hours passed its check"),
         {}},
        {"the newest damaged, an older good one",
         {{kOlder, 5, false}, {kNewer, 1, true}},
         {},
         0,
         QStringLiteral("Status: good"),
         kOlder},
        {"the newest damaged, the good one too old",
         {{kOlder, 30, false}, {kNewer, 1, true}},
         {QStringLiteral("--max-age"), QStringLiteral("24")},
         1,
         QStringLiteral("Status: wrong: no backup card of the last 24 hours passed its check"),
         {}},
        {"only damaged cards",
         {{kNewer, 1, true}},
         {},
         1,
         QStringLiteral("Status: wrong: no backup card passed its check"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one card directory and most reuse kNewer. A card left from the case
        // before would make the rename in makeCard fail, or count in a case that expects no card.
        for (const QString& name : QDir(world.cards()).entryList(QDir::Files)) {
            QFile::remove(world.card(name));
        }
        for (const auto& [name, hours, damaged] : c.cards) {
            makeCard(name, hours, damaged);
        }

        const auto text = status(c.arguments);
        EXPECT_EQ(text.exitCode, c.exitCode) << text.out.toStdString() << text.err.toStdString();
        EXPECT_TRUE(text.out.contains(c.verdict)) << text.out.toStdString();

        // The flag is added to a copy of the case's arguments, so both runs judge the same cards
        // by the same limit.
        const auto json = status(c.arguments + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(json.exitCode, c.exitCode);
        const QJsonObject object = jsonOf(json);
        // `ok` has to agree with the exit code: true for 0, false for anything else.
        EXPECT_EQ(object.value(QStringLiteral("ok")).toBool(), c.exitCode == 0)
            << json.out.toStdString();
        const QJsonObject intact = object.value(QStringLiteral("newest_intact_card")).toObject();
        // Compares the file name only, the part after the last slash. If the object is missing,
        // the path is an empty string and so is its last part, which matches the empty
        // newestIntact of the cases without a usable card.
        EXPECT_EQ(intact.value(QStringLiteral("path")).toString().section(u'/', -1),
                  c.newestIntact);
        if (!c.newestIntact.isEmpty()) {
            EXPECT_EQ(intact.value(QStringLiteral("size")).toInteger(),
                      QFileInfo(world.card(c.newestIntact)).size());
            EXPECT_TRUE(intact.value(QStringLiteral("intact")).toBool());
        }
        if (!c.cards.empty()) {
            const QJsonObject newest = object.value(QStringLiteral("newest_card")).toObject();
            // The newest card is reported whether or not it is sound. In "the newest damaged, an
            // older good one", newest_card is kNewer while newest_intact_card is kOlder.
            const auto& [name, hours, damaged] = c.cards.back();
            EXPECT_EQ(newest.value(QStringLiteral("path")).toString().section(u'/', -1), name);
            // The tolerance of 0.1 hours is six minutes. It covers the time that passes between
            // setting the card's age and the program reading it.
            EXPECT_NEAR(newest.value(QStringLiteral("age_hours")).toDouble(), hours, 0.1);
            if (damaged) {
                // Compared with a JSON false rather than through toBool(), because toBool() also
                // gives false for a missing field. This way the field has to be present and false.
                EXPECT_EQ(newest.value(QStringLiteral("intact")), QJsonValue(false));
                EXPECT_FALSE(newest.value(QStringLiteral("problem")).toString().isEmpty());
            }
        }
    }
}

// The card is sound and an hour old and no scheduled run is recorded, so the missing catalogue
// file is what is left to make the verdict bad. The message has to name that cause instead of
// calling the card damaged.
TEST_F(CommandStatus, WithoutTheCatalogueTheVerdictSaysWhy) {
    makeCard(kNewer, 1);
    ASSERT_TRUE(QFile::remove(catalogue::cataloguePath()));

    const auto run = status();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("Status: wrong: Cannot read the suite's catalogue: ")))
        << run.out.toStdString();
}

// Bad usage ends with 2, apart from the 1 of a bad status, so a monitoring check can tell a wrong
// command line from a missing backup. "nan" and "inf" stand beside "soon" because common number
// parsers accept them, though neither is a usable limit.
TEST_F(CommandStatus, ABadMaxAgeIsBadUsage) {
    for (const char* value : {"0", "-3", "soon", "nan", "inf"}) {
        const auto run = status({QStringLiteral("--max-age"), QString::fromLatin1(value)});
        EXPECT_EQ(run.exitCode, 2) << value;
        EXPECT_TRUE(run.err.contains(QStringLiteral("--max-age"))) << run.err.toStdString();
    }
}

// Walks one world through four states in order: nothing recorded, a failed run, a good run, and a
// run without an end. Each step replaces the record of the one before, so the order matters, and
// the first check holds only while no scheduled backup has run.
TEST_F(CommandStatus, ShowsHowTheLastScheduledRunEnded) {
    const auto none = status();
    EXPECT_TRUE(none.out.contains(QStringLiteral("Last scheduled backup: none recorded")))
        << none.out.toStdString();

    // This directory is never created, which makes the backup fail for a known reason. The same
    // path is then expected in the text that status prints.
    const QString missing = world.environment().workDirectory() + QStringLiteral("/gone");
    const auto failedRun = world.run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                                      QStringLiteral("--dir"), missing});
    ASSERT_EQ(failedRun.exitCode, 1);
    const auto afterFailure = status();
    EXPECT_TRUE(afterFailure.out.contains(
        QStringLiteral(": failed (exit code 1): The backup directory does not exist: ") + missing))
        << afterFailure.out.toStdString();
    // The same record as JSON: the outcome becomes a fixed word and the exit code a number, so a
    // script need not parse the sentence.
    const QJsonObject failed = jsonOf(status({QStringLiteral("--json")}))
                                   .value(QStringLiteral("last_scheduled_run"))
                                   .toObject();
    EXPECT_EQ(failed.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(failed.value(QStringLiteral("exit_code")).toInt(), 1);

    const auto goodRun = world.run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                                    QStringLiteral("--dir"), world.cards()});
    ASSERT_EQ(goodRun.exitCode, 0) << goodRun.err.toStdString();
    // The failed run was sent to another directory and this test makes no card itself, so the one
    // file here is the card the scheduled run just wrote.
    const QString card = world.card(QDir(world.cards()).entryList(QDir::Files).first());
    const auto afterSuccess = status();
    // The earlier failure no longer counts: only the last scheduled run goes into the verdict.
    EXPECT_EQ(afterSuccess.exitCode, 0);
    EXPECT_TRUE(afterSuccess.out.contains(QStringLiteral(": succeeded, backup card ")))
        << afterSuccess.out.toStdString();
    const QJsonObject succeeded = jsonOf(status({QStringLiteral("--json")}))
                                      .value(QStringLiteral("last_scheduled_run"))
                                      .toObject();
    EXPECT_EQ(succeeded.value(QStringLiteral("outcome")).toString(), QStringLiteral("succeeded"));
    EXPECT_EQ(succeeded.value(QStringLiteral("card")).toString().section(u'/', -1),
              card.section(u'/', -1));
    EXPECT_EQ(succeeded.value(QStringLiteral("card_size")).toInteger(), QFileInfo(card).size());

    // A run that was killed wrote its start and never its end.
    config::writeScheduledRun({QDateTime::currentDateTime(), std::nullopt, -1, {}, -1, {}, 0, {}});
    // The record just written has 0 where a process id would stand, so status cannot look the
    // process up and has to name both possibilities. With kDeadPid in that place, the next test
    // expects it to say that the process is gone.
    const auto afterKill = status();
    EXPECT_TRUE(afterKill.out.contains(QStringLiteral("never ended (stopped, or still running)")))
        << afterKill.out.toStdString();
    EXPECT_EQ(jsonOf(status({QStringLiteral("--json")}))
                  .value(QStringLiteral("last_scheduled_run"))
                  .toObject()
                  .value(QStringLiteral("outcome"))
                  .toString(),
              QStringLiteral("unfinished"));
}

// A process id no process has: beyond the kernel's largest.
constexpr qint64 kDeadPid = 4194304 + 7;

// How the last scheduled run ended counts with the cards: a good card and a failed run is no
// good status; a run that wrote a good card but found older cards damaged is a warning of its own.
TEST_F(CommandStatus, TheVerdictAndExitCodeTellHowTheLastScheduledRunEnded) {
    // One sound card an hour old stays in place for all cases, so the cards alone would give a
    // good status, and what differs between the cases comes from the record.
    makeCard(kNewer, 1);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-600);
    const QDateTime ended = started.addSecs(60);
    // Only the path is used; no file of this name is made. The warning about older cards must
    // therefore come from what the record says, not from a check of the directory.
    const QString damaged = world.card(kOlder);
    const struct {
        const char* what;
        // In order: start, end, exit code, card path, card size, error text, process id, and the
        // older cards found damaged. A run without an end has std::nullopt and exit code -1, and a
        // run without a card has an empty path and size -1.
        config::ScheduledRun record;
        int exitCode;
        QString verdict;
        QString runLine;
        QString outcome;
    } cases[] = {
        {"succeeded",
         {started, ended, 0, world.card(kNewer), 1, {}, kDeadPid, {}},
         0,
         QStringLiteral("Status: good"),
         QStringLiteral(": succeeded, backup card "),
         QStringLiteral("succeeded")},
        {"failed",
         {started, ended, 1, {}, -1, QStringLiteral("备份目录不存在：/x"), kDeadPid, {}},
         1,
         QStringLiteral("Status: wrong: the last scheduled backup did not succeed"),
         QStringLiteral(": failed (exit code 1): 备份目录不存在：/x"),
         QStringLiteral("failed")},
        {"older cards damaged",
         {started, ended, 3, world.card(kNewer), 1, {}, kDeadPid, {damaged}},
         3,
         QStringLiteral("Status: warning: older backup cards did not pass their check"),
         QStringLiteral("; but 1 older backup card did not pass its check: ") + damaged,
         QStringLiteral("older_cards_damaged")},
        {"killed",
         {started, std::nullopt, -1, {}, -1, {}, kDeadPid, {}},
         1,
         QStringLiteral("Status: wrong: the last scheduled backup did not end"),
         QStringLiteral("never ended (process %1 is gone: stopped)").arg(kDeadPid),
         QStringLiteral("unfinished")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the record of the case before, so the cases need no clean-up between them and
        // can stand in any order.
        config::writeScheduledRun(c.record);

        const auto text = status();
        EXPECT_EQ(text.exitCode, c.exitCode) << text.out.toStdString();
        EXPECT_TRUE(text.out.contains(c.verdict)) << text.out.toStdString();
        EXPECT_TRUE(text.out.contains(c.runLine)) << text.out.toStdString();

        const auto json = status({QStringLiteral("--json")});
        EXPECT_EQ(json.exitCode, c.exitCode);
        const QJsonObject object = jsonOf(json);
        // Exit code 3 is a warning, yet `ok` is false for it too: the case "older cards damaged"
        // expects 3 == 0, which is false.
        EXPECT_EQ(object.value(QStringLiteral("ok")).toBool(), c.exitCode == 0);
        EXPECT_EQ(object.value(QStringLiteral("last_scheduled_run"))
                      .toObject()
                      .value(QStringLiteral("outcome"))
                      .toString(),
                  c.outcome);
    }
}

// A record that is no regular file is refused, not waited on: a FIFO would hold status for ever.
TEST_F(CommandStatus, ARecordThatIsAFifoIsRefused) {
    // With a sound, young card in place, the exit code 1 at the end has to come from the refused
    // record.
    makeCard(kNewer, 1);
    const QString record = config::scheduledRunRecordPath();
    // No scheduled backup has run in this test, so the record's directory may not exist yet, and
    // mkfifo does not create parent directories.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    // Opening a FIFO for reading in the ordinary way blocks until somebody opens it for writing,
    // and nobody does here. mkfifo also fails if the path is already taken, so no record may be
    // written before this line.
    ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);

    // Started directly instead of through status(), so that the wait can have a limit and a
    // hanging program can be killed.
    QProcess process;
    process.setWorkingDirectory(world.environment().workDirectory());
    process.start(world.program(),
                  {QStringLiteral("status"), QStringLiteral("--dir"), world.cards()});
    // The time-out only stands in for a wait without end.
    const bool ended = process.waitForFinished(60000);
    // The second wait collects the killed process before the assertion below leaves the test and
    // destroys the QProcess.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "status waited on the FIFO";
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.contains(
        QStringLiteral("The scheduled run record cannot be read (it is no regular file): ") +
        record))
        << out.toStdString();
    EXPECT_EQ(process.exitCode(), 1);
}

// Hidden files that backups which died left are counted and their size told, by status and, on
// stderr, by list; a hidden file that a backup still holds is no leftover.
TEST_F(CommandStatus, StatusAndListTellWhatDeadBackupsLeft) {
    // A finished card is no leftover, so with this one alone status must not speak of unfinished
    // backups at all.
    makeCard(kNewer, 1);
    const auto before = status();
    EXPECT_FALSE(before.out.contains(QStringLiteral("unfinished backups")))
        << before.out.toStdString();

    // Makes a file of exactly `size` bytes in the card directory. The file is closed when the
    // lambda returns, so its full size is on disk before the program looks at it.
    const auto write = [&](const QString& name, qsizetype size) {
        QFile file(world.card(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    };
    // Of the four files, the first two count: 3000 + 2000 = 5000 bytes. The second shows that the
    // case of the database name does not matter, the third belongs to another database, and the
    // fourth is locked below as if its backup were still running.
    write(QStringLiteral(".2026-01-01 0100.sales~part-Abc123"), 3000);
    write(QStringLiteral(".2026-01-01 0200.SALES~part-Xyz789"), 2000);
    write(QStringLiteral(".2026-01-01 0200.other~part-Xyz789"), 1000);
    write(QStringLiteral(".2026-01-01 0300.sales~part-Held00"), 1000);
    // flock needs only an open descriptor, so read-only is enough for an exclusive lock. The lock
    // belongs to the open file and lasts until it is closed, so `held` must stay open until the
    // last check. O_CLOEXEC keeps programs started meanwhile from inheriting it.
    const int held =
        ::open(QFile::encodeName(world.card(QStringLiteral(".2026-01-01 0300.sales~part-Held00")))
                   .constData(),
               O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const auto text = status();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Hidden files left by unfinished backups: 2, ")))
        << text.out.toStdString();
    const QJsonObject stale = jsonOf(status({QStringLiteral("--json")}))
                                  .value(QStringLiteral("stale_part_files"))
                                  .toObject();
    EXPECT_EQ(stale.value(QStringLiteral("count")).toInteger(), 2);
    EXPECT_EQ(stale.value(QStringLiteral("bytes")).toInteger(), 5000);

    const auto list = world.run({QStringLiteral("list"), QStringLiteral("--dir"), world.cards()});
    EXPECT_EQ(list.exitCode, 0);
    // The remark goes to stderr and the exit code stays 0, so scripts that read the card list from
    // stdout are not disturbed. The hidden files must not appear in the list itself.
    EXPECT_TRUE(list.err.contains(QStringLiteral("Hidden files left by unfinished backups: 2, ")))
        << list.err.toStdString();
    EXPECT_FALSE(list.out.contains(QStringLiteral("part-"))) << list.out.toStdString();
    ::close(held);
}

// The desktop's notification service, on a session bus of the test's own: it takes each Notify
// call and answers it as a desktop does.
class NotificationService : public QDBusVirtualObject {
public:
    // The two texts a user would see; the other arguments of the call are not kept.
    struct Notice {
        QString summary;
        QString body;
    };
    // In order of arrival. Its size also serves as the id in the reply.
    std::vector<Notice> notices;

    // Called while this process handles its events, which is why notifyingStatus keeps the event
    // loop turning. Returning false says the message was not handled and leaves other calls to Qt.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify")) {
            return false;
        }
        // In the desktop notification interface, Notify takes the application name, the id to
        // replace and the icon first, so the summary is argument 3 and the body argument 4.
        // QList::value gives an empty QVariant when an argument is missing, so a short call is
        // kept with empty texts instead of crashing the test.
        const QList<QVariant> arguments = message.arguments();
        notices.push_back({arguments.value(3).toString(), arguments.value(4).toString()});
        // Notify returns an unsigned id, hence the cast: a plain size would go out as another
        // D-Bus type. The notice is stored first, so the first id is 1 and not 0.
        connection.send(message.createReply(QVariant::fromValue(uint(notices.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// Adds a private session bus to the fixture, with this test process acting as the notification
// service on it. The program under test connects to that bus, so its notices arrive in service_
// and not on the desktop of whoever runs the tests.
class StatusNotice : public CommandStatus {
protected:
    void SetUp() override {
        CommandStatus::SetUp();
        // --nofork keeps the daemon the direct child of this QProcess, so kill() in TearDown
        // reaches it. The daemon picks the socket's name within the directory itself, so its
        // address is known only once it has printed it to stdout.
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:dir=") + busDirectory_.path()});
        ASSERT_TRUE(bus_.waitForStarted(10000))
            << "dbus-daemon: " << bus_.errorString().toStdString();
        // Waits for a whole line, since the address may arrive in pieces. The loop also ends when
        // nothing comes for ten seconds or the daemon dies; the check for an empty address then
        // reports it.
        while (!bus_.canReadLine() && bus_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
        // A connection with a name of its own, separate from the session bus connection Qt shares
        // within a process. TearDown needs the same name to close it.
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("notices")));
        ASSERT_TRUE(connection_->isConnected()) << connection_->lastError().message().toStdString();
        // The object is registered before the service name is taken, so a caller who finds the
        // name also finds something there to answer.
        ASSERT_TRUE(connection_->registerVirtualObject(
            QStringLiteral("/org/freedesktop/Notifications"), &service_));
        ASSERT_TRUE(connection_->registerService(QStringLiteral("org.freedesktop.Notifications")));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    void TearDown() override {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // GoogleTest calls TearDown even when SetUp failed half-way, so the connection may not
        // exist yet.
        if (connection_) {
            connection_->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            // Our own handle has to go before disconnectFromBus: Qt closes a connection only once
            // no QDBusConnection refers to it any more.
            connection_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("notices"));
        }
        bus_.kill();
        bus_.waitForFinished();
    }

    // Runs `status --notify` while this process answers the bus at address_.
    int notifyingStatus(const QStringList& more = {}) {
        // Cannot use a plain blocking wait. The program waits for an answer to its Notify call,
        // and this process is the one that has to give it. Returns the exit code and leaves the
        // program's stderr in errors_.
        QProcess process;
        process.setWorkingDirectory(world.environment().workDirectory());
        // Copied afresh on each call, so variables a test has set in between, such as LC_ALL,
        // reach the program. The bus address comes from address_, which a test may point
        // elsewhere.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        process.setProcessEnvironment(environment);
        process.start(world.program(),
                      QStringList{QStringLiteral("status"), QStringLiteral("--notify"),
                                  QStringLiteral("--dir"), world.cards()} +
                          more);
        // Waits 20 milliseconds at a time and handles bus messages in between. waitForFinished
        // also returns false when the process has already ended, which can happen inside
        // processEvents; without the state check the loop would then go on for ever.
        while (!process.waitForFinished(20)) {
            QCoreApplication::processEvents();
            if (process.state() == QProcess::NotRunning) {
                break;
            }
        }
        // One more round for messages that came in just before the program ended.
        QCoreApplication::processEvents();
        errors_ = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

    // Declared before bus_ and so destroyed after it: the directory with the socket outlives the
    // daemon.
    QTemporaryDir busDirectory_;
    QProcess bus_;
    // Where notifyingStatus sends the program. Tests change it to simulate a missing or silent
    // bus; connection_ stays on the real one.
    QString address_;
    std::unique_ptr<QDBusConnection> connection_;
    // Destroyed before connection_, since members go in reverse order, so TearDown has to
    // unregister it while both still exist.
    NotificationService service_;
    QString errors_;
};

TEST_F(StatusNotice, AFailedScheduledRunPutsANoticeOnTheDesktopOnce) {
    // Gives the notice a card to name: besides the reason for the failure, the body must mention
    // the backup that is still there.
    makeCard(kOlder, 5);
    const QString missing = world.environment().workDirectory() + QStringLiteral("/gone");
    ASSERT_EQ(world
                  .run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                        QStringLiteral("--dir"), missing})
                  .exitCode,
              1);

    // The status it reports is not good: the last run failed.
    EXPECT_EQ(notifyingStatus(), 1) << errors_.toStdString();
    // An ASSERT, because the lines after it read the first notice and must not do so in an empty
    // vector.
    ASSERT_EQ(service_.notices.size(), 1u) << errors_.toStdString();
    EXPECT_EQ(service_.notices[0].summary,
              QStringLiteral("The scheduled backup of the database \"sales\" did not succeed"));
    EXPECT_TRUE(service_.notices[0].body.contains(
        QStringLiteral("The backup directory does not exist: ") + missing))
        << service_.notices[0].body.toStdString();
    EXPECT_TRUE(service_.notices[0].body.contains(kOlder))
        << service_.notices[0].body.toStdString();

    // The login after: shown already.
    EXPECT_EQ(notifyingStatus({QStringLiteral("--at-login")}), 0) << errors_.toStdString();
    // The record is still that of the same failed run, so no second notice may arrive. The exit
    // code differs as well: with --at-login the program ends with 0 although the run it looked at
    // had failed.
    EXPECT_EQ(service_.notices.size(), 1u);
}

// At night nobody is logged in: the failure unit finds no desktop, and the notice shows at the
// next login, once.
TEST_F(StatusNotice, ANoticeNoDesktopCouldShowShowsAtTheNextLogin) {
    makeCard(kOlder, 5);
    config::writeScheduledRun(
        {QDateTime::currentDateTime(), std::nullopt, -1, {}, -1, {}, kDeadPid, {}});
    // Kept so that the second half of the test can return to the real bus.
    const QString session = address_;
    // There is no socket at this path, so connecting fails at once, as it does where no session is
    // running.
    address_ = QStringLiteral("unix:path=") + busDirectory_.filePath(QStringLiteral("nobody"));
    EXPECT_EQ(notifyingStatus(), 1);
    EXPECT_TRUE(errors_.contains(QStringLiteral("No session bus"))) << errors_.toStdString();
    ASSERT_TRUE(service_.notices.empty());

    // The notice that could not be delivered must still count as not shown, so this run, with a
    // working bus, sends it.
    address_ = session;
    EXPECT_EQ(notifyingStatus({QStringLiteral("--at-login")}), 0) << errors_.toStdString();
    ASSERT_EQ(service_.notices.size(), 1u) << errors_.toStdString();
    EXPECT_EQ(service_.notices[0].summary,
              QStringLiteral("The scheduled backup of the database \"sales\" did not finish"));
    // Once delivered, neither another login nor a plain --notify shows it again. The plain run
    // still ends with 1, because the recorded run is still a bad one; only the notice is spent.
    EXPECT_EQ(notifyingStatus({QStringLiteral("--at-login")}), 0);
    EXPECT_EQ(notifyingStatus(), 1);
    EXPECT_EQ(service_.notices.size(), 1u) << "shown twice";
}

// A good backup that found an older card damaged says so, and names the card: it is no failed
// backup.
TEST_F(StatusNotice, OlderDamagedCardsAreNamedAsSuch) {
    makeCard(kNewer, 1);
    // As in the verdict test, this card exists only as a path in the record, and the notice has to
    // take the name from there.
    const QString damaged = world.card(kOlder);
    config::writeScheduledRun({QDateTime::currentDateTime().addSecs(-60),
                               QDateTime::currentDateTime(),
                               3,
                               world.card(kNewer),
                               1,
                               {},
                               kDeadPid,
                               {damaged}});
    // The warning keeps its own exit code with --notify too: 3, not the 1 of a failed backup.
    EXPECT_EQ(notifyingStatus(), 3) << errors_.toStdString();
    ASSERT_EQ(service_.notices.size(), 1u) << errors_.toStdString();
    EXPECT_EQ(service_.notices[0].summary,
              QStringLiteral("The database \"sales\" was backed up, but older backup cards did not "
                             "pass their check"));
    EXPECT_TRUE(service_.notices[0].body.contains(damaged))
        << service_.notices[0].body.toStdString();
    EXPECT_TRUE(service_.notices[0].body.contains(QStringLiteral("remove or move them")));
}

TEST_F(StatusNotice, AllWellSendsNothing) {
    // A real scheduled backup, which leaves both a sound card and a record of success, so neither
    // way of asking has anything to report.
    ASSERT_EQ(world
                  .run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                        QStringLiteral("--dir"), world.cards()})
                  .exitCode,
              0);
    EXPECT_EQ(notifyingStatus(), 0) << errors_.toStdString();
    EXPECT_EQ(notifyingStatus({QStringLiteral("--at-login")}), 0) << errors_.toStdString();
    EXPECT_TRUE(service_.notices.empty());
}

TEST_F(StatusNotice, WithoutANotificationServiceItSaysSo) {
    config::writeScheduledRun(
        {QDateTime::currentDateTime(), std::nullopt, -1, {}, -1, {}, kDeadPid, {}});
    // Gives up only the name. The bus still runs and accepts the connection, so this is a
    // different failure from the missing bus above and has a message of its own.
    connection_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    EXPECT_EQ(notifyingStatus(), 1);
    EXPECT_TRUE(errors_.contains(QStringLiteral("The desktop notice was not sent")))
        << errors_.toStdString();
}

// A session bus that takes the connection and never answers: status gives up on the notice,
// says so, and ends.
TEST_F(StatusNotice, ASilentBusDoesNotHoldItUp) {
    config::writeScheduledRun(
        {QDateTime::currentDateTime(), std::nullopt, -1, {}, -1, {}, kDeadPid, {}});
    // Connections wait in its backlog: taken, never read, never answered.
    const QString socketPath = busDirectory_.filePath(QStringLiteral("silent"));
    // A listening socket nobody accepts on is enough: the kernel completes connections into the
    // backlog by itself, so the program's connect succeeds and only the answer is missing.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    // Zeroed, so the path copied in below is followed by a NUL. The check is for strictly less for
    // the same reason: with the 108 bytes Linux has for sun_path, at most 107 may be used.
    sockaddr_un place{};
    place.sun_family = AF_UNIX;
    const QByteArray socketBytes = QFile::encodeName(socketPath);
    ASSERT_LT(std::size_t(socketBytes.size()), sizeof place.sun_path);
    std::memcpy(place.sun_path, socketBytes.constData(), std::size_t(socketBytes.size()));
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&place), sizeof place), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    address_ = QStringLiteral("unix:path=") + socketPath;

    // notifyingStatus waits without a limit, which would hang the test in just the case it looks
    // for. Nothing here has to answer the bus either, so a plain wait with a time-out will do.
    QProcess process;
    process.setWorkingDirectory(world.environment().workDirectory());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    process.setProcessEnvironment(environment);
    process.start(world.program(), {QStringLiteral("status"), QStringLiteral("--notify"),
                                    QStringLiteral("--dir"), world.cards()});
    // Generous: only a wait without end fails.
    const bool ended = process.waitForFinished(120000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "status --notify waited for the silent bus";
    // The notice that failed does not change the result: the exit code is still that of the
    // unfinished run.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                    .contains(QStringLiteral("The desktop notice was not sent: the session bus")));
    ::close(silent);
}

// Where the machine sends mail, the failure unit mails it too: to notice/mail, through the
// program notice/sendmail names (here one that keeps what it is given).
TEST_F(StatusNotice, TheFailureGoesByMailWhereTheMachineSendsMail) {
    makeCard(kOlder, 5);
    // A run that ended a moment ago with exit code 1 and no card. Its error text is outside ASCII,
    // so the mail must carry it through unharmed.
    config::writeScheduledRun({QDateTime::currentDateTime().addSecs(-60),
                               QDateTime::currentDateTime(),
                               1,
                               {},
                               -1,
                               QStringLiteral("备份目录不存在：/x"),
                               kDeadPid,
                               {}});
    const QString kept = busDirectory_.filePath(QStringLiteral("mail"));
    const QString mailer = busDirectory_.filePath(QStringLiteral("sendmail"));
    {
        // The block closes the script before it is run: its text is then flushed, and Linux
        // refuses to execute a file that is still open for writing.
        QFile script(mailer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Keeps the arguments as the first line and appends the message from stdin after it, so
        // one file shows both how the mailer was called and what it was given. arg() fills in both
        // places marked %1.
        script.write(
            QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\ncat >> '%1'\n").arg(kept).toUtf8());
    }
    ASSERT_TRUE(
        QFile::setPermissions(mailer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    config::setSendmailProgram(mailer);
    config::setFailureMailAddress(QStringLiteral("admin@example.org"));

    // In Chinese, so that the subject is a header outside ASCII.
    const ScopedEnv chinese("LC_ALL", QByteArray("zh_CN.UTF-8"));
    // Mail is asked for in addition to the notice, and the exit code is still the 1 of the failed
    // run. notifyingStatus copies the environment now, after LC_ALL was set, so the program runs
    // in Chinese.
    EXPECT_EQ(notifyingStatus({QStringLiteral("--mail")}), 1) << errors_.toStdString();
    QFile mail(kept);
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly)) << errors_.toStdString();
    const QString text = QString::fromUtf8(mail.readAll());
    // The line written by echo. The `--` ends the options, so whatever follows is taken as an
    // address even if it starts with a dash.
    EXPECT_TRUE(text.startsWith(QStringLiteral("-oi -- admin@example.org\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("To: admin@example.org\n"))) << text.toStdString();
    // A mail header holds ASCII only, so the subject goes out as a Base64 encoded word. The check
    // wants the whole text encoded in one piece: its 47 bytes of UTF-8 make 16 groups of three,
    // the last one padded, and so 64 characters.
    EXPECT_TRUE(
        text.contains(QStringLiteral("Subject: =?UTF-8?B?") +
                      QString::fromLatin1(
                          QStringLiteral("数据库【sales】的定时备份没有成功").toUtf8().toBase64())))
        << text.toStdString();
    // Unlike the subject, the error text has to stand in the body as readable UTF-8, not encoded.
    EXPECT_TRUE(text.contains(QStringLiteral("备份目录不存在：/x"))) << text.toStdString();
}

}  // namespace
