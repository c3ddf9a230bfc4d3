// Program start-up: the command line first; without arguments, the application object, the
// title, the main window; the program ends with exit code 0 once the window has closed.
#include "MC_Backup_Disk/MC_Backup_Disk.h"
#include "MC_Backup_Disk/ProgramStart.h"
#include "app/CommandLine.h"
#include "toolkit/Application.h"
#include "toolkit/FirstPaintMark.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (const auto exitCode = app::runCommandLine(argc, argv)) {
        return *exitCode;
    }
    QApplication application(argc, argv);
    prepareApplication();
    // The close request releases the window; the loop destroys it on its way out.
    auto* window = new TBackup_Disk();
    toolkit::markFirstPaint(window);
    window->show();
    QApplication::exec();
    return toolkit::Application::kExitCode;
}
