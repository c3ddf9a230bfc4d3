// backup-disk verify: whether a card can be restored, without restoring it.
#include "cli/CardPaths.h"
#include "cli/CommandRun.h"
#include "cli/CommandTarget.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"
#include "common/Failure.h"

namespace cli {

// Each step that can settle the run early hands over its own exit code: first parse(), then
// oneCard(). Failures thrown while the paths are resolved, the target is read or the server checks
// the card all end in the one catch below, which turns them into text and an exit code.
int runVerify(int argc, char** argv, StartDataAccess startDataAccess) {
    CommandRun run(
        argc, argv, "verify",
        inUserLanguage("Has the database server check a backup card: every backup in it "
                       "whole, and the first one restorable. Nothing is restored or "
                       "changed.",
                       "让数据库服务器检查备份卡：卡中每个备份都完整，第一个备份可以恢复。"
                       "不恢复也不改动任何东西。"));
    run.addCardArgument(inUserLanguage("The backup card to check.", "要检查的备份卡。"));
    if (const auto code = run.parse()) {
        return *code;
    }
    const std::variant<QString, int> given = run.oneCard();
    // The variant holds either the card as given or an exit code; past this return it holds the
    // QString, so the std::get below cannot throw.
    if (const int* code = std::get_if<int>(&given)) {
        return *code;
    }

    // Comes after the arguments are accepted, so a run that parse() or oneCard() ends never starts
    // data access.
    startDataAccess(true);
    try {
        const QString card = existingCard(std::get<QString>(given));
        const auto target = readTarget(run);
        if (!target) {
            return run.finish(kFailed);
        }
        run.progress(inUserLanguage("Checking the card %1 ...", "检查备份卡 %1 ……").arg(card));
        ServerVerify serverVerify(*target);
        for (const QString& message : serverVerify(card)) {
            run.print(message);
        }
        return run.finish(kDone);
    } catch (...) {
        // currentFailureText rethrows the exception in flight to read its text, so it must be
        // called inside this catch block.
        return run.finish(run.failed(currentFailureText()));
    }
}

}  // namespace cli
