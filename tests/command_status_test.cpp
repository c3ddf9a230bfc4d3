// `backup-disk status` as a monitoring check sees it: the newest card and the newest that passes
// its check, their ages against --max-age, how the last scheduled backup ended (recorded by
// `backup --scheduled`), and the desktop notice `status --notify` sends through the session
// bus's notification service when a scheduled run did not succeed.
#include "catalogue/CatalogueStrings.h"
#include "catalogue/CatalogueTarget.h"
#include "config/ScheduledRunRecord.h"
#include "support/ProgramWorld.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
#include <ctime>

namespace {

// Card names in the tool's form, oldest first.
const QString kOlder = QStringLiteral("2026-01-01 0100.sales");
const QString kNewer = QStringLiteral("2026-01-02 0100.sales");

void setAgeInHours(const QString& path, double hours) {
    const std::time_t when = std::time(nullptr) - std::time_t(hours * 3600);
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

QJsonObject jsonOf(const ProgramWorld::Run& run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

class CommandStatus : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.isValid()); }

    // A real card of the database, under `name`, `hours` old; damaged ones have a byte of their
    // data changed, so that only the server's check tells them apart.
    void makeCard(const QString& name, double hours, bool damaged = false) {
        const QString scratch = world.environment().workDirectory() + QStringLiteral("/scratch");
        QDir(scratch).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(scratch));
        const auto made = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), scratch});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QStringList cards = QDir(scratch).entryList(QDir::Files);
        ASSERT_EQ(cards.size(), 1);
        const QString path = world.card(name);
        ASSERT_TRUE(QFile::rename(QDir(scratch).filePath(cards.first()), path));
        if (damaged) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qint64 middle = file.size() / 2;
            file.seek(middle);
            const char byte = file.read(1).at(0);
            file.seek(middle);
            file.write(QByteArray(1, char(byte ^ 0x5a)));
        }
        setAgeInHours(path, hours);
    }

    ProgramWorld::Run status(QStringList arguments = {}) {
        arguments.prepend(QStringLiteral("status"));
        arguments += {QStringLiteral("--dir"), world.cards()};
        return world.run(arguments);
    }

    ProgramWorld world;
};

TEST_F(CommandStatus, TellsTheNewestCardThatPassesAndItsAgeAgainstTheLimit) {
    const struct {
        const char* what;
        std::vector<std::tuple<QString, double, bool>> cards;  // name, hours old, damaged
        QStringList arguments;
        int exitCode;
        QString verdict;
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
        for (const QString& name : QDir(world.cards()).entryList(QDir::Files)) {
            QFile::remove(world.card(name));
        }
        for (const auto& [name, hours, damaged] : c.cards) {
            makeCard(name, hours, damaged);
        }

        const auto text = status(c.arguments);
        EXPECT_EQ(text.exitCode, c.exitCode) << text.out.toStdString() << text.err.toStdString();
        EXPECT_TRUE(text.out.contains(c.verdict)) << text.out.toStdString();

        const auto json = status(c.arguments + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(json.exitCode, c.exitCode);
        const QJsonObject object = jsonOf(json);
        EXPECT_EQ(object.value(QStringLiteral("ok")).toBool(), c.exitCode == 0)
            << json.out.toStdString();
        const QJsonObject intact = object.value(QStringLiteral("newest_intact_card")).toObject();
        EXPECT_EQ(intact.value(QStringLiteral("path")).toString().section(u'/', -1),
                  c.newestIntact);
        if (!c.newestIntact.isEmpty()) {
            EXPECT_EQ(intact.value(QStringLiteral("size")).toInteger(),
                      QFileInfo(world.card(c.newestIntact)).size());
            EXPECT_TRUE(intact.value(QStringLiteral("intact")).toBool());
        }
        if (!c.cards.empty()) {
            const QJsonObject newest = object.value(QStringLiteral("newest_card")).toObject();
            const auto& [name, hours, damaged] = c.cards.back();
            EXPECT_EQ(newest.value(QStringLiteral("path")).toString().section(u'/', -1), name);
            EXPECT_NEAR(newest.value(QStringLiteral("age_hours")).toDouble(), hours, 0.1);
            if (damaged) {
                EXPECT_EQ(newest.value(QStringLiteral("intact")), QJsonValue(false));
                EXPECT_FALSE(newest.value(QStringLiteral("problem")).toString().isEmpty());
            }
        }
    }
}

TEST_F(CommandStatus, WithoutTheCatalogueTheVerdictSaysWhy) {
    makeCard(kNewer, 1);
    ASSERT_TRUE(QFile::remove(catalogue::cataloguePath()));

    const auto run = status();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("Status: wrong: Cannot read the suite's catalogue: ")))
        << run.out.toStdString();
}

TEST_F(CommandStatus, ABadMaxAgeIsBadUsage) {
    for (const char* value : {"0", "-3", "soon", "nan", "inf"}) {
        const auto run = status({QStringLiteral("--max-age"), QString::fromLatin1(value)});
        EXPECT_EQ(run.exitCode, 2) << value;
        EXPECT_TRUE(run.err.contains(QStringLiteral("--max-age"))) << run.err.toStdString();
    }
}

TEST_F(CommandStatus, ShowsHowTheLastScheduledRunEnded) {
    const auto none = status();
    EXPECT_TRUE(none.out.contains(QStringLiteral("Last scheduled backup: none recorded")))
        << none.out.toStdString();

    const QString missing = world.environment().workDirectory() + QStringLiteral("/gone");
    const auto failedRun = world.run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                                      QStringLiteral("--dir"), missing});
    ASSERT_EQ(failedRun.exitCode, 1);
    const auto afterFailure = status();
    EXPECT_TRUE(afterFailure.out.contains(
        QStringLiteral(": failed (exit code 1): The backup directory does not exist: ") + missing))
        << afterFailure.out.toStdString();
    const QJsonObject failed = jsonOf(status({QStringLiteral("--json")}))
                                   .value(QStringLiteral("last_scheduled_run"))
                                   .toObject();
    EXPECT_EQ(failed.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(failed.value(QStringLiteral("exit_code")).toInt(), 1);

    const auto goodRun = world.run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                                    QStringLiteral("--dir"), world.cards()});
    ASSERT_EQ(goodRun.exitCode, 0) << goodRun.err.toStdString();
    const QString card = world.card(QDir(world.cards()).entryList(QDir::Files).first());
    const auto afterSuccess = status();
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
    config::writeScheduledRun({QDateTime::currentDateTime(), std::nullopt, -1, {}, -1, {}});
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

// The desktop's notification service, on a session bus of the test's own: it takes each Notify
// call and answers it as a desktop does.
class NotificationService : public QDBusVirtualObject {
public:
    struct Notice {
        QString summary;
        QString body;
    };
    std::vector<Notice> notices;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify")) {
            return false;
        }
        const QList<QVariant> arguments = message.arguments();
        notices.push_back({arguments.value(3).toString(), arguments.value(4).toString()});
        connection.send(message.createReply(QVariant::fromValue(uint(notices.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class StatusNotice : public CommandStatus {
protected:
    void SetUp() override {
        CommandStatus::SetUp();
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:dir=") + busDirectory_.path()});
        ASSERT_TRUE(bus_.waitForStarted(10000))
            << "dbus-daemon: " << bus_.errorString().toStdString();
        while (!bus_.canReadLine() && bus_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("notices")));
        ASSERT_TRUE(connection_->isConnected()) << connection_->lastError().message().toStdString();
        ASSERT_TRUE(connection_->registerVirtualObject(
            QStringLiteral("/org/freedesktop/Notifications"), &service_));
        ASSERT_TRUE(connection_->registerService(QStringLiteral("org.freedesktop.Notifications")));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    void TearDown() override {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (connection_) {
            connection_->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            connection_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("notices"));
        }
        bus_.kill();
        bus_.waitForFinished();
    }

    // Runs `status --notify` while this process answers the bus.
    int notifyingStatus() {
        QProcess process;
        process.setWorkingDirectory(world.environment().workDirectory());
        process.start(world.program(), {QStringLiteral("status"), QStringLiteral("--notify"),
                                        QStringLiteral("--dir"), world.cards()});
        while (!process.waitForFinished(20)) {
            QCoreApplication::processEvents();
            if (process.state() == QProcess::NotRunning) {
                break;
            }
        }
        QCoreApplication::processEvents();
        errors_ = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

    QTemporaryDir busDirectory_;
    QProcess bus_;
    QString address_;
    std::unique_ptr<QDBusConnection> connection_;
    NotificationService service_;
    QString errors_;
};

TEST_F(StatusNotice, AFailedScheduledRunPutsANoticeOnTheDesktop) {
    makeCard(kOlder, 5);
    const QString missing = world.environment().workDirectory() + QStringLiteral("/gone");
    ASSERT_EQ(world
                  .run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                        QStringLiteral("--dir"), missing})
                  .exitCode,
              1);

    EXPECT_EQ(notifyingStatus(), 0) << errors_.toStdString();
    ASSERT_EQ(service_.notices.size(), 1u) << errors_.toStdString();
    EXPECT_EQ(service_.notices[0].summary,
              QStringLiteral("The scheduled backup of the database \"sales\" did not succeed"));
    EXPECT_TRUE(service_.notices[0].body.contains(
        QStringLiteral("The backup directory does not exist: ") + missing))
        << service_.notices[0].body.toStdString();
    EXPECT_TRUE(service_.notices[0].body.contains(kOlder))
        << service_.notices[0].body.toStdString();
}

TEST_F(StatusNotice, AllWellSendsNothing) {
    ASSERT_EQ(world
                  .run({QStringLiteral("backup"), QStringLiteral("--scheduled"),
                        QStringLiteral("--dir"), world.cards()})
                  .exitCode,
              0);
    EXPECT_EQ(notifyingStatus(), 0) << errors_.toStdString();
    EXPECT_TRUE(service_.notices.empty());
}

TEST_F(StatusNotice, WithoutANotificationServiceItSaysSo) {
    connection_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    EXPECT_EQ(notifyingStatus(), 1);
    EXPECT_TRUE(errors_.contains(QStringLiteral("The desktop notice was not sent")))
        << errors_.toStdString();
}

}  // namespace
