/*
 * Builds the far-copy item of check-setup. The address in the settings decides whether there is an
 * item at all; then the address is parsed, the public key is read and the place is probed with a
 * test object, in that order. The item starts as not present and turns present only after the last
 * of these steps, so a step that throws leaves it missing, with the failure as its finding and the
 * settings to change as its mend.
 */
#include "cli/FarSetupCheck.h"

#include "cli/HelpText.h"
#include "common/Failure.h"
#include "config/FarSettings.h"
#include "config/ToolSettings.h"
#include "far/FarKeys.h"
#include "far/FarPlace.h"
#include "far/FarRepository.h"

namespace cli {

std::optional<Check> farPlaceCheck() {
    const QString address = config::farPlace();
    if (address.isEmpty()) {
        return std::nullopt;
    }
    Check check(inUserLanguage("The far place %1", "异地位置 %1").arg(address));
    try {
        const far::FarPlace place = far::parseFarPlace(address, config::farTransportOptions());
        // Called only for the exception a malformed key raises; the key itself is not needed here.
        far::recipientKey(config::farRecipient());
        far::FarRepository(place).probe();
        check.present = true;
        check.finding = inUserLanguage(
            "reachable; a test object was written, read back and "
            "removed; the public key is well-formed",
            "可以访问；测试对象已写入、读回并删除；公钥格式正确");
    } catch (...) {
        check.finding = currentFailureText();
        check.mend =
            inUserLanguage(
                "Set far/place to a reachable address and far/recipient with backup-disk key new "
                "FILE (the settings file: %1); the transport's own options (password, key_file, "
                "...) "
                "go beside them in [far].",
                "把 far/place 设为可以访问的地址，用 backup-disk key new 文件 设置 far/recipient"
                "（设置文件：%1）；传输所需的其他选项（password、key_file 等）写在同一个 [far] "
                "节中。")
                .arg(config::toolSettingsPath());
    }
    return check;
}

}  // namespace cli
