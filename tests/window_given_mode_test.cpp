// The menu's actions start the window in a mode of their own (backup-disk --backup, --restore):
// the window offers that operation whatever the suite's mode file says, and leaves the file as
// the suite wrote it, also when it closes.
#include "config/ModeFile.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <optional>

namespace {

struct GivenModeCase {
    const char* name;
    QString given;                   // the mode the command line gave
    std::optional<QByteArray> file;  // the mode file's bytes; nullopt: no file
    bool backupShown;
    bool restoreShown;
};

void PrintTo(const GivenModeCase& c, std::ostream* out) {
    *out << c.name;
}

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

class GivenMode : public WindowFixture, public ::testing::WithParamInterface<GivenModeCase> {
protected:
    void beforeWindow() override {
        config::giveMode(GetParam().given);
        if (GetParam().file) {
            QFile file(environment().modeFilePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*GetParam().file);
        }
    }
    void TearDown() override {
        WindowFixture::TearDown();
        config::giveMode(QString());
    }
};

TEST_P(GivenMode, OffersTheGivenOperationAndLeavesTheModeFileAlone) {
    const GivenModeCase& c = GetParam();
    EXPECT_EQ(window()->BitBtn4->isVisible(), c.backupShown);
    EXPECT_EQ(window()->BitBtn2->isVisible(), c.restoreShown);

    QTest::mouseClick(window()->BitBtn1, Qt::LeftButton);
    processReleases();
    EXPECT_EQ(fileBytes(environment().modeFilePath()), c.file);
}

// "备份方式=bf" and "=hf" in code page 936, as the suite writes them.
const QByteArray kBackupFile = "[sysbak]\r\n\xb1\xb8\xb7\xdd\xb7\xbd\xca\xbd=bf\r\n";
const QByteArray kRestoreFile = "[sysbak]\r\n\xb1\xb8\xb7\xdd\xb7\xbd\xca\xbd=hf\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, GivenMode,
    ::testing::Values(
        GivenModeCase{"BackupWithoutAModeFile", QStringLiteral("bf"), std::nullopt, true, false},
        GivenModeCase{"RestoreWithoutAModeFile", QStringLiteral("hf"), std::nullopt, false, true},
        GivenModeCase{"RestoreOverTheSuitesBackup", QStringLiteral("hf"), kBackupFile, false, true},
        GivenModeCase{"BackupOverTheSuitesRestore", QStringLiteral("bf"), kRestoreFile, true,
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
