/*
 * Collects the leftover files of unfinished backups in one directory, sums their sizes and words
 * them as one line for the user.
 */
#include "cli/StaleParts.h"

#include "cli/HelpText.h"
#include "core/Texts.h"
#include "platform/FileNames.h"

namespace cli {

qint64 StaleParts::bytes() const {
    qint64 total = 0;
    for (const auto& part : *this) {
        total += part.size;
    }
    return total;
}

StaleParts findStaleParts(const QString& directory, const QString& database) {
    StaleParts parts;
    for (auto& part :
         localdb::card::newcard::staleParts(platform::fileNameBytes(directory), database)) {
        // Moved one by one, as the engine returns its own container and StaleParts adds the sum to
        // a vector.
        parts.push_back(std::move(part));
    }
    return parts;
}

QString stalePartsLine(const StaleParts& parts) {
    // The line does not check for an empty list; callers ask empty() first, or it would report 0
    // files.
    return inUserLanguage(
               "Hidden files left by unfinished backups: %1, %2 in all (no process "
               "writes them; the next backup removes them)",
               "未完成的备份留下的隐藏文件：%1 个，共 %2（没有进程在写；下一次备份时"
               "清除）")
        .arg(parts.size())
        .arg(texts::readableSize(parts.bytes(), platform::userLanguage()));
}

}  // namespace cli
