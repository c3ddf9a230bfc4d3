// backup-disk key new FILE: the key pair of the far copies.
#include "cli/CommandRun.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"
#include "common/Failure.h"
#include "config/FarSettings.h"
#include "config/ToolSettings.h"
#include "far/FarCopy.h"
#include "far/FarKeys.h"

namespace cli {

// Works on files and settings alone, so the callback that starts data access is left unnamed and
// is not called. The key pair is made first, then the secret half is written, then the public half
// is stored, and only then is anything printed.
int runKey(int argc, char** argv, StartDataAccess) {
    CommandRun run(
        argc, argv, "key",
        inUserLanguage("key new FILE: makes the key pair of the far copies. The secret "
                       "key goes into FILE (a new file, readable by its owner only), "
                       "the public key into the tool's settings (far/recipient): the "
                       "backups need only that one.",
                       "backup-disk key new 文件：生成异地副本的密钥对。私钥写入“文件”（新文件，"
                       "只有所有者能读），公钥写入工具设置（far/recipient）：备份只"
                       "需要公钥。"));
    // The word "new" is declared as a positional argument just so that the help shows it; the
    // parser does not insist on it, the check after parsing does.
    run.parser().addPositionalArgument(QStringLiteral("new"),
                                       inUserLanguage("Make a new key pair.", "生成新的密钥对。"));
    run.parser().addPositionalArgument(
        QStringLiteral("FILE"),
        inUserLanguage("Where the secret key goes; never overwritten.", "私钥的去处；不会覆盖。"));
    if (const auto code = run.parse()) {
        return *code;
    }
    const QStringList arguments = run.parser().positionalArguments();
    // Exactly two arguments, the first being the literal word: "key new" alone, "key old FILE" and
    // an empty file name all end as bad usage before a key is made.
    if (arguments.size() != 2 || arguments[0] != u"new" || arguments[1].isEmpty()) {
        return run.badUsage(inUserLanguage("give: key new FILE", "用法：backup-disk key new 文件"));
    }
    try {
        const far::KeyPair keys = far::newKeyPair();
        // The secret key is written before the settings change. If the write throws, the old
        // public key stays in force, and no backup is encrypted for a key whose secret half was
        // never stored.
        far::writeSecretKeyFile(arguments[1], keys);
        // Must be read before the next line stores the new key; afterwards the setting would no
        // longer tell whether an older key was there.
        const bool replaced = !config::farRecipient().isEmpty();
        config::setFarRecipient(far::recipientText(keys.publicKey));
        far::settingsPieceKey();
        run.print(inUserLanguage("The secret key of the far copies is in %1.",
                                 "异地副本的私钥已写入 %1。")
                      .arg(arguments[1]));
        run.print(inUserLanguage(
            "Keep it away from this machine (printed, or on a USB stick) and remove it here: "
            "without it the far copies cannot be read, and whoever has it can read them.",
            "请把它保存在本机以外的地方（打印出来，或存在 U 盘上），并从本机删除：没有它就无法读取"
            "异地副本，拿到它的人也能读取。"));
        run.print(
            inUserLanguage("The public key is in the tool's settings (far/recipient); "
                           "backups need only that.",
                           "公钥已写入工具设置（far/recipient）；备份只需要公钥。"));
        if (replaced) {
            run.print(
                inUserLanguage("It replaces the public key set before: far copies made "
                               "until now still need the secret key made with that one.",
                               "它替换了原来的公钥：之前做的异地副本仍然需要原来的私钥。"));
        }
        return run.finish(kDone);
    } catch (...) {
        return run.finish(run.failed(currentFailureText()));
    }
}

}  // namespace cli
