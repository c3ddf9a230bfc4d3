// The scheduled run's own directory: set with check-setup --scheduled-dir, it keeps the nightly
// backup where it was when a backup made elsewhere rewrites the backup record file; without it
// the scheduled run follows the record file, and an interactive backup always does.
#include "config/BackupRecordFile.h"
#include "support/ProgramWorld.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSales = QStringLiteral("sales");

class CommandScheduledDirectory : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.isValid()); }

    QString makeDirectory(const QString& name) {
        const QString path = world.cards() + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return QFileInfo(path).canonicalFilePath();
    }

    // A backup elsewhere (the window's, onto a stick) as the record file then remembers it.
    void backupElsewhereRecords(const QString& directory) {
        config::writeBackupRecord({kSales, QStringLiteral("/"), QStringLiteral("x"), directory});
    }

    static qsizetype cardsIn(const QString& directory) {
        return QDir(directory).entryList(QDir::Files).size();
    }

    ProgramWorld world;
};

TEST_F(CommandScheduledDirectory, ABackupElsewhereDoesNotMoveTheNightlyRun) {
    const QString nightly = makeDirectory(QStringLiteral("nightly"));
    const QString firstStick = makeDirectory(QStringLiteral("stick one"));
    const QString secondStick = makeDirectory(QStringLiteral("stick two"));
    const QStringList scheduled{QStringLiteral("backup"), QStringLiteral("--scheduled")};

    // Without a directory of its own, the scheduled run follows the record file as it did.
    backupElsewhereRecords(firstStick);
    const auto following = world.run(scheduled);
    ASSERT_EQ(following.exitCode, 0) << following.err.toStdString();
    EXPECT_EQ(cardsIn(firstStick), 1);

    const auto set =
        world.run({QStringLiteral("check-setup"), QStringLiteral("--scheduled-dir"), nightly});
    EXPECT_TRUE(
        set.out.contains(QStringLiteral("The scheduled backup's directory is now ") + nightly))
        << set.out.toStdString() << set.err.toStdString();
    EXPECT_TRUE(
        set.out.contains(QStringLiteral("[present] The scheduled backup's directory: ") + nightly))
        << set.out.toStdString();

    backupElsewhereRecords(secondStick);
    const auto own = world.run(scheduled);
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_EQ(cardsIn(nightly), 1);
    EXPECT_EQ(cardsIn(secondStick), 0);
    EXPECT_EQ(config::rememberedDirectory(kSales), secondStick) << "the window's stays";
    EXPECT_EQ(config::recordedDate(kSales), config::shortDateToday())
        << "the date of the last backup is the nightly run's";

    // An interactive backup still goes where the record file says.
    const auto interactive = world.run({QStringLiteral("backup")});
    ASSERT_EQ(interactive.exitCode, 0) << interactive.err.toStdString();
    EXPECT_EQ(cardsIn(secondStick), 1);
    EXPECT_EQ(cardsIn(nightly), 1);

    const auto text = world.run({QStringLiteral("status")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Scheduled backup directory: ") + nightly + u'\n'))
        << text.out.toStdString();
    const auto json = world.run({QStringLiteral("status"), QStringLiteral("--json")});
    EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8())
                  .object()
                  .value(QStringLiteral("scheduled_directory"))
                  .toString(),
              nightly)
        << json.out.toStdString();
}

TEST_F(CommandScheduledDirectory, StatusSaysWhenNoneIsSet) {
    const auto text = world.run({QStringLiteral("status"), QStringLiteral("--dir"), world.cards()});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Scheduled backup directory: not set")))
        << text.out.toStdString();
    const auto json = world.run({QStringLiteral("status"), QStringLiteral("--json"),
                                 QStringLiteral("--dir"), world.cards()});
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_TRUE(object.contains(QStringLiteral("scheduled_directory")));
    EXPECT_TRUE(object.value(QStringLiteral("scheduled_directory")).isNull());
}

}  // namespace
