// The menu's actions start the window in a mode of their own (backup-disk --backup, --restore),
// its main entry with the choice of both (--choose): the window offers what it was given whatever
// the suite's mode file says, and leaves the file as the suite wrote it, also when it closes.
#include "config/ModeFile.h"
#include "core/ServerStatements.h"
#include "localdb/EngineConnection.h"
#include "support/OperationWindowFixture.h"
#include "support/WindowFixture.h"
#include "toolkit/Boxes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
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

// From the menu's main entry, after a run the suite started emptied the mode: both buttons are
// offered side by side, the database's name still in view, and each does its operation.
class ChoiceFromTheMenu : public OperationWindowFixture {
protected:
    QString mode() const override { return QString(); }

    void beforeWindow() override {
        config::giveChoice();
        OperationWindowFixture::beforeWindow();
    }
    void prepareWorkDirectory() override {
        original_ = sampleDigest();
        localdb::EngineConnection(instanceDirectory(), database())
            .execute(statements::backupStatement(database(), workFile(kStamp + database())), {},
                     30);
        changeSampleData();
    }
    void TearDown() override {
        OperationWindowFixture::TearDown();
        config::giveMode(QString());
    }

    static inline const QString kStamp = QStringLiteral("2024-05-01 1432.");
    QString original_;
};

TEST_F(ChoiceFromTheMenu, OffersBothOperationsAndEachWorks) {
    using toolkit::BoxAnswer;
    using toolkit::Boxes;
    TBackup_Disk* form = window();
    const QByteArray modeFile = *fileBytes(environment().modeFilePath());
    ASSERT_TRUE(form->BitBtn4->isVisible());
    ASSERT_TRUE(form->BitBtn2->isVisible());
    EXPECT_FALSE(form->BitBtn4->geometry().intersects(form->BitBtn2->geometry()));
    EXPECT_FALSE(form->Label3->geometry().intersects(form->BitBtn4->geometry()));
    EXPECT_TRUE(form->GroupBox1->rect().contains(form->BitBtn4->geometry()));
    EXPECT_EQ(form->Label3->caption(), database());

    chooseCard(form, 0);
    Boxes::setNextAnswer(BoxAnswer::Yes);
    Boxes::setNextAnswer(BoxAnswer::Ok);
    EXPECT_EQ(runInEventLoop([&] { clickOn(form->BitBtn2); }), kStillOpen);
    processReleases();
    ASSERT_EQ(window(), form);
    EXPECT_EQ(sampleDigest(), original_);

    const QString newCard = workFile(form->Label6->caption());
    Boxes::setNextAnswer(BoxAnswer::Yes);
    Boxes::setNextAnswer(BoxAnswer::Ok);
    EXPECT_EQ(runInEventLoop([&] { clickOn(form->BitBtn4); }), 0);
    processReleases();
    EXPECT_TRUE(QFileInfo(newCard).isFile()) << newCard.toStdString();
    EXPECT_EQ(boxesShown().size(), 4) << boxesShown().join(u'\n').toStdString();

    EXPECT_EQ(fileBytes(environment().modeFilePath()), modeFile);
}

}  // namespace
