// Program start-up: the application object, the title, the main window; the program ends with
// exit code 0 once the window has closed.
#include "MC_Backup_Disk/MC_Backup_Disk.h"
#include "MC_Backup_Disk/ProgramStart.h"
#include "toolkit/Application.h"

#include <QApplication>
#include <cstring>
#include "cli/Commands.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "backup") == 0)
        return cli::runBackup(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "verify") == 0)
        return cli::runVerify(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "list") == 0)
        return cli::runList(argc, argv);
    QApplication application(argc, argv);
    prepareApplication();
    // The close request releases the window; the loop destroys it on its way out.
    auto* window = new TBackup_Disk();
    window->show();
    QApplication::exec();
    return toolkit::Application::kExitCode;
}
