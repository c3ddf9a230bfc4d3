// backup-disk restore: the restore button's work without the window, for an administrator.
#include "cli/CardRestore.h"
#include "cli/CommandRun.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"

namespace cli {

// Settles everything that can be refused cheaply before restoreFromCard does the work: the
// options, the single card, and the consent. Each of these steps may hand back an exit code, which
// ends the command there.
int runRestore(int argc, char** argv, StartDataAccess startDataAccess) {
    CommandRun run(
        argc, argv, "restore",
        inUserLanguage("Restores the target database named in the suite's catalogue from "
                       "the first backup set of a card, with the same checks and "
                       "statement as the window's restore button. Asks first on a "
                       "terminal; without one, restores only with --yes.",
                       "从备份卡的第一个备份恢复账套信息中的目标数据库，检查和语句与窗口的"
                       "恢复按钮相同。在终端上先询问；没有终端时，只有给出 --yes 才恢复。"));
    run.addCardArgument(inUserLanguage("The backup card to restore from.", "用来恢复的备份卡。"));
    const QCommandLineOption yes({QStringLiteral("y"), QStringLiteral("yes")},
                                 inUserLanguage("Restore without asking.", "不询问，直接恢复。"));
    run.parser().addOption(yes);
    // Covers help and wrong options; the code is returned as it is.
    if (const auto code = run.parse()) {
        return *code;
    }
    // Holds either the card's path or the exit code of a refusal, so the path may be taken out
    // only after the code was ruled out.
    const std::variant<QString, int> given = run.oneCard();
    if (const int* code = std::get_if<int>(&given)) {
        return *code;
    }
    const bool yesGiven = run.parser().isSet(yes);
    // Comes before data access is started, so a run that could neither ask nor has --yes ends
    // without touching the server.
    if (const auto code = restoreRefusedWithoutTerminal(run, yesGiven)) {
        return *code;
    }
    return restoreFromCard(run, std::get<QString>(given), yesGiven, startDataAccess);
}

}  // namespace cli
