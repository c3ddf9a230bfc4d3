/*
 * Turns a path given by the user into a full one, or throws a Failure that tells why it cannot be
 * used. Both functions first ask stat for the kind of file and then really open it, since stat
 * succeeds on things the user has no right to read. Nothing stays open afterwards.
 */
#include "cli/CardPaths.h"

#include "cli/HelpText.h"
#include "common/Failure.h"
#include "platform/FileNames.h"
#include "platform/SystemError.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace cli {
namespace {

QString absolute(const QString& given) {
    return platform::absoluteFileName(given);
}

}  // namespace

QString existingDirectory(const QString& given) {
    const QString path = absolute(given);
    struct stat facts {};
    if (::stat(platform::fileNameBytes(path).constData(), &facts) != 0) {
        throw Failure(
            inUserLanguage("The backup directory does not exist: %1", "备份目录不存在：%1")
                .arg(path));
    }
    if (!S_ISDIR(facts.st_mode)) {
        throw Failure(inUserLanguage("Not a directory: %1", "不是目录：%1").arg(path));
    }
    // Opened only to prove that the entries can be listed; the stream is closed again at once.
    DIR* stream = ::opendir(platform::fileNameBytes(path).constData());
    if (stream == nullptr) {
        throw Failure(inUserLanguage("The backup directory cannot be read: %1 (%2)",
                                     "备份目录无法读取：%1（%2）")
                          .arg(path, platform::systemErrorText(errno)));
    }
    ::closedir(stream);
    return platform::canonicalFileName(path);
}

QString existingCard(const QString& given) {
    const QString path = absolute(given);
    struct stat facts {};
    if (::stat(platform::fileNameBytes(path).constData(), &facts) != 0) {
        throw Failure(
            inUserLanguage("The backup card does not exist: %1", "备份卡不存在：%1").arg(path));
    }
    if (!S_ISREG(facts.st_mode)) {
        throw Failure(inUserLanguage("Not a backup card file: %1", "不是备份卡文件：%1").arg(path));
    }
    // O_NONBLOCK keeps the open from waiting should a FIFO have taken the name since the stat.
    const int fd =
        ::open(platform::fileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw Failure(
            inUserLanguage("The backup card cannot be read: %1 (%2)", "备份卡无法读取：%1（%2）")
                .arg(path, platform::systemErrorText(errno)));
    }
    ::close(fd);
    // Unlike existingDirectory, this keeps symbolic links in the path, so the file name the user
    // gave is the one a caller sees.
    return path;
}

}  // namespace cli
