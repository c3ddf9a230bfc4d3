// The scheduled backup as installed: the program is installed into a temporary prefix, and the
// command line of the installed systemd service runs as the timer would start it, on a
// catalogue, an engine instance and a remembered directory of its own.
#include "config/BackupRecordFile.h"
#include "config/ToolSettings.h"
#include "core/BackupCards.h"
#include "core/ServerStatements.h"
#include "localdb/EngineConnection.h"
#include "localdb/database/DatabaseFiles.h"
#include "platform/Paths.h"
#include "support/CatalogueBuilder.h"
#include "support/UnitFile.h"
#include "support/WindowEnvironment.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {

const QString kSales = QStringLiteral("sales");

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

Finished runProcess(const QString& program, const QStringList& arguments,
                    const QString& workDirectory = {}) {
    QProcess process;
    if (!workDirectory.isEmpty()) {
        process.setWorkingDirectory(workDirectory);
    }
    process.start(program, arguments);
    process.waitForFinished(300000);
    Finished finished;
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

// The program is installed once for every test of the executable.
class ScheduledBackup : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<QTemporaryDir>();
        const auto install =
            runProcess(QStringLiteral(CMAKE_EXE),
                       {QStringLiteral("--install"), QStringLiteral(PROJECT_BUILD_DIR),
                        QStringLiteral("--prefix"), prefix_->path()});
        installed_ = prefix_->isValid() && install.exitCode == 0;
        installLog_ = install.out + install.err;
    }
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(installed_) << installLog_.toStdString();
        ASSERT_TRUE(QFileInfo::exists(service));
        ASSERT_TRUE(QFileInfo::exists(timer));
    }

    static std::unique_ptr<QTemporaryDir> prefix_;
    static bool installed_;
    static QString installLog_;

    const QTemporaryDir& prefix = *prefix_;
    const QString units = prefix.filePath(QStringLiteral("usr/lib/systemd/user"));
    const QString service = units + QStringLiteral("/backup-disk-backup.service");
    const QString timer = units + QStringLiteral("/backup-disk-backup.timer");
};

std::unique_ptr<QTemporaryDir> ScheduledBackup::prefix_;
bool ScheduledBackup::installed_ = false;
QString ScheduledBackup::installLog_;

TEST_F(ScheduledBackup, TheServicesCommandBacksUpIntoTheRememberedDirectoryKeepingFourteen) {
    const QStringList command =
        QProcess::splitCommand(unitFileValue(service, QStringLiteral("ExecStart")));
    ASSERT_GE(command.size(), 2);
    ASSERT_TRUE(QFileInfo(command.first()).isExecutable()) << command.first().toStdString();

    // The world of the installed program: its catalogue in the program directory the install
    // names beside the executable.
    WindowEnvironment environment;
    const QString programDirectory = prefix.filePath(QStringLiteral("var/lib/backup-disk")) + u'/';
    platform::overrideProgramDirectory(programDirectory);
    ASSERT_TRUE(QDir().mkpath(programDirectory + QStringLiteral("data")));
    {
        CatalogueBuilder catalogue(programDirectory + QStringLiteral("data/VESKAR.mdb"));
        catalogue.createPathTable().addPathRow(QStringLiteral("(localdb)\\TEST"), kSales, QString(),
                                               QString());
    }
    const QString instance =
        localdb::database::instanceDirectory(config::localDbRoot(), QStringLiteral("TEST"));
    localdb::database::createInstance(instance);
    localdb::database::createDatabase(instance, kSales);

    // Fifteen sound cards of earlier days, and the directory remembered by an earlier backup.
    const QString cards = QDir(environment.workDirectory()).filePath(QStringLiteral("cards"));
    ASSERT_TRUE(QDir().mkpath(cards));
    const QString made = QDir(environment.workDirectory()).filePath(QStringLiteral("made"));
    localdb::EngineConnection(instance, kSales)
        .execute(statements::backupStatement(kSales, made), {}, 0);
    QStringList earlier;
    for (int day = 1; day <= 15; ++day) {
        earlier.append(QStringLiteral("2020-01-%1 0300.sales").arg(day, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFile::copy(made, QDir(cards).filePath(earlier.last())));
    }
    config::writeBackupRecord({kSales, QStringLiteral("/"), QStringLiteral("x"), cards});

    const auto run = runProcess(command.first(), command.mid(1), environment.workDirectory());

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList after = QDir(cards).entryList(QDir::Files, QDir::Name);
    // Fourteen kept, the new card among them: the two oldest went.
    ASSERT_EQ(after.size(), 14) << after.join(u'|').toStdString();
    EXPECT_EQ(after.mid(0, 13), earlier.mid(2));
    EXPECT_TRUE(after[13].endsWith(QStringLiteral(".sales")) && !earlier.contains(after[13]));
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("Removed the old card: %1/%2").arg(cards, earlier[0])));
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("Removed the old card: %1/%2").arg(cards, earlier[1])));

    // The run was recorded as the scheduled one, for status and the failure notice.
    const auto told =
        runProcess(command.first(), {QStringLiteral("status"), QStringLiteral("--json")},
                   environment.workDirectory());
    EXPECT_EQ(told.exitCode, 0) << told.err.toStdString();
    EXPECT_TRUE(told.out.contains(QStringLiteral("\"outcome\":\"succeeded\"")))
        << told.out.toStdString();
    platform::overrideProgramDirectory(QString());
}

// A failed run starts the notice unit, which runs status with --notify by the same launcher; its
// exit code 1 (no good recent card) is what it tells, not a failure of its own.
TEST_F(ScheduledBackup, AFailedRunStartsTheDesktopNotice) {
    const QString notice = unitFileValue(service, QStringLiteral("OnFailure"));
    ASSERT_EQ(notice, QStringLiteral("backup-disk-backup-failed.service"));
    const QString noticeUnit = units + u'/' + notice;
    ASSERT_TRUE(QFileInfo::exists(noticeUnit));
    const QStringList backup =
        QProcess::splitCommand(unitFileValue(service, QStringLiteral("ExecStart")));
    const QStringList told =
        QProcess::splitCommand(unitFileValue(noticeUnit, QStringLiteral("ExecStart")));
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_EQ(told, (QStringList{backup.first(), QStringLiteral("status"),
                                 QStringLiteral("--notify"), QStringLiteral("--mail")}));
    EXPECT_TRUE(backup.contains(QStringLiteral("--scheduled")));
    EXPECT_EQ(unitFileValue(noticeUnit, QStringLiteral("SuccessExitStatus")),
              QStringLiteral("1 3"));
}

// Neither unit waits for ever: a oneshot service has no start time-out of its own, and one out
// of time fails, which starts the notice as any failure does.
TEST_F(ScheduledBackup, BothUnitsHaveATimeOut) {
    const QString noticeUnit = units + QStringLiteral("/backup-disk-backup-failed.service");
    for (const QString& unit : {service, noticeUnit}) {
        SCOPED_TRACE(unit.toStdString());
        const QString timeout = unitFileValue(unit, QStringLiteral("TimeoutStartSec"));
        EXPECT_FALSE(timeout.isEmpty());
        EXPECT_NE(timeout, QStringLiteral("infinity"));
        EXPECT_NE(timeout, QStringLiteral("0"));
    }
    EXPECT_EQ(unitFileValue(service, QStringLiteral("OnFailure")),
              QStringLiteral("backup-disk-backup-failed.service"));
}

// The autostart entry shows at each login what the notice unit could not show at night.
TEST_F(ScheduledBackup, TheAutostartEntryRunsTheNoticeAtLogin) {
    const QString entry =
        prefix.filePath(QStringLiteral("etc/xdg/autostart/cn.chengzhou.BackupDisk.notice.desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(QProcess::splitCommand(unitFileValue(entry, QStringLiteral("Exec"))),
              (QStringList{QStringLiteral("backup-disk"), QStringLiteral("status"),
                           QStringLiteral("--notify"), QStringLiteral("--at-login")}));
}

TEST_F(ScheduledBackup, TheTimerStartsTheServiceDailyAndIsNotEnabledByTheInstall) {
    EXPECT_EQ(unitFileValue(timer, QStringLiteral("OnCalendar")), QStringLiteral("daily"));
    const QString unit = unitFileValue(timer, QStringLiteral("Unit"));
    EXPECT_TRUE(unit.isEmpty() || unit == QStringLiteral("backup-disk-backup.service"));
    // Enabling would have put a link into a .wants directory.
    EXPECT_FALSE(QFileInfo::exists(units + QStringLiteral("/timers.target.wants")));

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) {
        GTEST_SKIP() << "no systemd-analyze to check the units with";
    }
    const auto verify =
        runProcess(analyze, {QStringLiteral("verify"), QStringLiteral("--user"), service, timer,
                             units + QStringLiteral("/backup-disk-backup-failed.service")});
    if (verify.err.contains(QStringLiteral("Failed to initialize manager"))) {
        GTEST_SKIP() << "systemd-analyze needs a user manager here: " << verify.err.toStdString();
    }
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
}

}  // namespace
