// Closing the window: every way runs the close handler, which empties the mode; the window is
// released and the event loop ends with exit code 0.
#include "support/WindowFixture.h"
#include "toolkit/Boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

struct CloseWay {
    const char* name;
    std::function<void(TBackup_Disk*)> close;
};

class WindowClose : public WindowFixture, public ::testing::WithParamInterface<CloseWay> {
protected:
    void beforeWindow() override { environment().writeModeFile(QStringLiteral("bf")); }

    // Runs the event loop the way the program does, closing the window from inside it.
    int runLoopAndClose() {
        QTimer::singleShot(0, [this] { GetParam().close(window()); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        return QApplication::exec();
    }
};

TEST_P(WindowClose, EmptiesTheModeReleasesTheWindowAndEndsTheLoopWithZero) {
    QPointer<TBackup_Disk> form = window();
    EXPECT_EQ(runLoopAndClose(), 0);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(Backup_Disk, nullptr);
    // The key stays, with nothing after its equals sign; nothing else in the file changes.
    EXPECT_EQ(environment().readModeFile(), QStringLiteral("[sysbak]\r\n备份方式=\r\n"));
    EXPECT_TRUE(toolkit::Boxes::record().empty());
}

TEST_P(WindowClose, AModeFileThatCannotBeWrittenIsPassedOverInSilence) {
    // A directory where the mode file should be: the write fails.
    QFile::remove(environment().modeFilePath());
    ASSERT_TRUE(QDir().mkpath(environment().modeFilePath()));
    QPointer<TBackup_Disk> form = window();
    EXPECT_EQ(runLoopAndClose(), 0);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(toolkit::Boxes::record().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowClose,
                         ::testing::Values(CloseWay{"ExitButton",
                                                    [](TBackup_Disk* w) {
                                                        QTest::mouseClick(w->BitBtn1,
                                                                          Qt::LeftButton);
                                                    }},
                                           CloseWay{"TitleBarCloseButton",
                                                    [](TBackup_Disk* w) { w->close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
