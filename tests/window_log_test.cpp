// The tool's log: each statement of a backup leaves its start and its outcome, a failure passed
// over in silence leaves its text, no password ever reaches it, and none of it shows unless the
// logging rules turn it on.
#include "config/ToolSettings.h"
#include "support/BoxesDriver.h"
#include "support/OperationWindowFixture.h"
#include "toolkit/Boxes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLoggingCategory>
#include <QStringList>

namespace {

using toolkit::BoxAnswer;
using toolkit::Boxes;

const QString kCataloguePassword = QStringLiteral("Cat-pw-7731");
const QString kLoginPassword = QStringLiteral("Login-pw-0926");

// Every message of the tool's categories while it lives, as "category: text".
class ToolLog {
public:
    explicit ToolLog(bool enabled) {
        if (enabled) {
            QLoggingCategory::setFilterRules(QStringLiteral("backupdisk.*=true"));
        }
        lines().clear();
        previous_ = qInstallMessageHandler(&ToolLog::record);
    }
    ~ToolLog() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    QStringList matching(const QString& text) const { return lines().filter(text); }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& text) {
        const QString category = QString::fromUtf8(context.category);
        if (category.startsWith(QStringLiteral("backupdisk"))) {
            lines().append(category + QStringLiteral(": ") + text);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

struct LogCase {
    const char* name;
    bool logEnabled;
    bool directoryVanishes;  // the card's directory is gone when the statement runs
    const char* outcome;     // what the statement's last line says; empty when nothing is logged
};

class WindowLog : public OperationWindowFixture, public ::testing::WithParamInterface<LogCase> {
protected:
    std::optional<CatalogueRow> catalogueRow() const override {
        return CatalogueRow{engineServer(), defaultDatabase(), QStringLiteral("User ID=sa;"),
                            QStringLiteral("Password=") + kLoginPassword + u';'};
    }
    void beforeWindow() override {
        config::setCataloguePassword(kCataloguePassword);
        log_.emplace(GetParam().logEnabled);
        OperationWindowFixture::beforeWindow();
    }
    void TearDown() override {
        OperationWindowFixture::TearDown();
        log_.reset();
    }

    std::optional<ToolLog> log_;
};

TEST_P(WindowLog, TheBackupStatementsOutcomeIsLoggedWithoutAPassword) {
    const LogCase& c = GetParam();
    TBackup_Disk* form = window();
    Boxes::setNextAnswer(BoxAnswer::Yes);
    std::optional<BoxesDriver> errorBox;
    if (c.directoryVanishes) {
        ASSERT_TRUE(QDir(form->DirectoryListBox1->directory()).removeRecursively());
        errorBox.emplace([](QMessageBox& box) { BoxesDriver::pressKey(box, Qt::Key_Return); });
    } else {
        Boxes::setNextAnswer(BoxAnswer::Ok);
    }
    runInEventLoop([&] { clickOn(form->BitBtn4); });
    processReleases();

    const QStringList backup = log_->matching(QStringLiteral("BACKUP DATABASE"));
    if (!c.logEnabled) {
        EXPECT_TRUE(ToolLog::lines().isEmpty()) << ToolLog::lines().join('\n').toStdString();
        return;
    }
    ASSERT_EQ(backup.size(), 2) << ToolLog::lines().join('\n').toStdString();
    EXPECT_TRUE(backup[0].startsWith(QStringLiteral("backupdisk.statement: ")));
    EXPECT_TRUE(backup[0].contains(QStringLiteral("start: BACKUP DATABASE")))
        << backup[0].toStdString();
    EXPECT_TRUE(backup[1].contains(QString::fromUtf8(c.outcome))) << backup[1].toStdString();
    // The connection is named by its provider, server and database.
    EXPECT_TRUE(backup[1].contains(QStringLiteral("[SQLOLEDB.1 ") + engineServer() + u' ' +
                                   database() + u']'))
        << backup[1].toStdString();
    // The catalogue was read at show and its connection logged too.
    EXPECT_FALSE(log_->matching(QStringLiteral("[MSDASQL.1 corvane")).isEmpty());
    for (const QString& line : ToolLog::lines()) {
        EXPECT_FALSE(line.contains(kLoginPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(kCataloguePassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Password"), Qt::CaseInsensitive))
            << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WindowLog,
                         ::testing::Values(LogCase{"Succeeded", true, false, "succeeded in "},
                                           LogCase{"Failed", true, true,
                                                   "- Cannot open backup device '"},
                                           LogCase{"SilentByDefault", false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The close handler passes over a mode file it cannot write; the log still says why.
class WindowLogIgnored : public WindowFixture {
protected:
    void beforeWindow() override {
        environment().writeModeFile(QStringLiteral("bf"));
        log_.emplace(true);
    }
    void TearDown() override {
        WindowFixture::TearDown();
        log_.reset();
    }
    std::optional<ToolLog> log_;
};

TEST_F(WindowLogIgnored, AFailurePassedOverInSilenceIsLogged) {
    QFile::remove(environment().modeFilePath());
    ASSERT_TRUE(QDir().mkpath(environment().modeFilePath()));
    window()->close();
    processReleases();

    const QStringList ignored =
        log_->matching(QStringLiteral("failure ignored in emptying the mode"));
    ASSERT_EQ(ignored.size(), 1) << ToolLog::lines().join('\n').toStdString();
    EXPECT_TRUE(ignored[0].startsWith(QStringLiteral("backupdisk.ignored: ")));
    EXPECT_TRUE(toolkit::Boxes::record().empty());
}

}  // namespace
