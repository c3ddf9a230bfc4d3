#include "app/ProgramMain.h"

#include "MC_Backup_Disk/MC_Backup_Disk.h"
#include "app/CommandLine.h"
#include "app/PlatformFailure.h"
#include "app/WindowStart.h"
#include "platform/StopSignals.h"
#include "toolkit/Application.h"

#include <QApplication>
#include <optional>

namespace app {

int runProgram(int argc, char** argv, const std::function<void(QWidget*)>& beforeShow) {
    if (const auto exitCode = runCommandLine(argc, argv)) {
        return *exitCode;
    }
    std::optional<PlatformFailure> platformFailure(std::in_place);
    QApplication application(argc, argv);
    platformFailure.reset();
    const platform::StopSignals stopSignals;
    toolkit::Application::endOnStopSignals(stopSignals);
    prepareWindowApplication();
    // The close request releases the window; the loop destroys it on its way out.
    auto* window = new TBackup_Disk();
    if (beforeShow) {
        beforeShow(window);
    }
    window->show();
    // The close request ends the loop with the window's exit code, a stop signal with its own.
    return QApplication::exec();
}

}  // namespace app
