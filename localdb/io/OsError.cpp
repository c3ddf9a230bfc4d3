/*
 * Words errors the way Windows does, as a number followed by text in parentheses, in the user's
 * language. osErrorText first looks for a Windows counterpart of the errno value; failing that it
 * keeps the errno number and takes the text from chineseStrerror or the C library. Conditions that
 * errno does not tell apart, or does not have, get their own functions at the end.
 */
#include "localdb/io/OsError.h"

#include "platform/UserLanguage.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace localdb::io {
namespace {

// An error's text in both languages; `code` is the Windows error number the server gives it.
struct Known {
    int code;
    const char* english;
    const char* chinese;  // UTF-8
};

// clang-format off
constexpr Known kFileNotFound{2, "The system cannot find the file specified.",
                              "系统找不到指定的文件。"};
constexpr Known kPathNotFound{3, "The system cannot find the path specified.",
                              "系统找不到指定的路径。"};
constexpr Known kAccessDenied{5, "Access is denied.", "拒绝访问。"};
constexpr Known kWriteProtected{19, "The media is write protected.", "磁盘受写保护，不能写入。"};
constexpr Known kSharingViolation{
    32, "The process cannot access the file because it is being used by another process.",
    "另一个程序正在使用此文件，无法访问。"};
constexpr Known kEndOfFile{38, "Reached the end of the file.", "已到达文件末尾。"};
constexpr Known kDiskFull{112, "There is not enough space on the disk.", "磁盘空间不足。"};
constexpr Known kInvalidName{123,
                             "The filename, directory name, or volume label syntax is incorrect.",
                             "文件名、目录名或卷标语法不正确。"};
constexpr Known kNameTooLong{206, "The filename or extension is too long.",
                             "文件名或扩展名太长。"};
constexpr Known kDeviceError{
    1117, "The request could not be performed because of an I/O device error.",
    "由于设备读写错误，无法完成该请求。"};
// clang-format on

bool chinese() {
    return platform::userLanguage() == platform::Language::Chinese;
}

// ENOENT in English becomes "2(The system cannot find the file specified.)". The error text is put
// in last, so nothing in it is taken for a placeholder.
QString windowsError(const Known& error) {
    return QStringLiteral("%1(%2)")
        .arg(error.code)
        .arg(chinese() ? QString::fromUtf8(error.chinese) : QString::fromLatin1(error.english));
}

// Errors without a Windows counterpart that a file operation commonly meets, in the words the C
// library would use in Chinese; any other keeps the C library's English text.
const char* chineseStrerror(int e) {
    switch (e) {
        case EBUSY:
            return "设备或资源忙。";
        case EEXIST:
            return "文件已存在。";
        case EMFILE:
            return "打开的文件过多。";
        case ENFILE:
            return "系统中打开的文件过多。";
        case ENOMEM:
            return "内存不足。";
        case ELOOP:
            return "符号链接的层数过多。";
        case ENOTEMPTY:
            return "目录不是空的。";
        case EXDEV:
            return "不能在不同的文件系统之间移动文件。";
        case ESTALE:
            return "网络文件已失效，请重新打开。";
        case ETIMEDOUT:
            return "连接超时。";
        case ETXTBSY:
            return "文件正在被执行，无法写入。";
        default:
            // Tells osErrorText to fall back on strerror, for a Chinese user too.
            return nullptr;
    }
}

}  // namespace

QString osErrorText(int e) {
    switch (e) {
        case ENOENT:
            return windowsError(kFileNotFound);
        case ENOTDIR:
            return windowsError(kPathNotFound);
        case EACCES:
        case EPERM:
        // Opening a directory for writing gives EISDIR; it is reported like a missing permission.
        case EISDIR:
        case ENXIO:
            return windowsError(kAccessDenied);
        case EROFS:
            return windowsError(kWriteProtected);
        // The result of a non-blocking lock request when someone else holds the lock, hence the
        // sharing violation.
        case EWOULDBLOCK:
            return windowsError(kSharingViolation);
        case ENOSPC:
        case EDQUOT:
        // Quota and file size limits count as a full disk as well: in each case the file cannot
        // grow.
        case EFBIG:
            return windowsError(kDiskFull);
        case EINVAL:
            return windowsError(kInvalidName);
        case ENAMETOOLONG:
            return windowsError(kNameTooLong);
        case EIO:
            return windowsError(kDeviceError);
        default:
            break;
    }
    const char* text = chinese() ? chineseStrerror(e) : nullptr;
    // The number here is the system's errno, not a Windows code: on Linux EEXIST gives 17 in front
    // of its text.
    return QStringLiteral("%1(%2)").arg(e).arg(
        text != nullptr ? QString::fromUtf8(text) : QString::fromLocal8Bit(std::strerror(e)));
}

// Takes it as given that the file is missing and only decides which part of the path to blame. For
// /a/b/c, the answer is error 2 if /a/b is a directory, and error 3 if it is absent or something
// else.
QString missingFileText(const QString& path) {
    const QFileInfo parent(QFileInfo(path).absolutePath());
    if (parent.isDir()) {
        return osErrorText(ENOENT);
    }
    return osErrorText(ENOTDIR);
}

// Reads signal this by returning 0 bytes and not through errno, so osErrorText has no case that
// leads here.
QString endOfFileText() {
    return windowsError(kEndOfFile);
}

}  // namespace localdb::io
