/*
 * Judges from the file system's own answers whether a path may be written, without creating or
 * changing anything. Both public checks start a Check, look at the path with stat and access, and
 * end in one of two helpers: one fills in the finding for a path that may be written, the other
 * adds the step that would mend a refusal. A missing file is judged by its nearest existing
 * directory, while a missing directory is itself a finding.
 */
#include "cli/WriteAccessChecks.h"

#include "cli/HelpText.h"
#include "platform/FileNames.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <vector>

namespace cli {
namespace {

// False on every stat failure, so a path behind a directory that may not be searched counts as
// missing too. The facts are meaningful only after true.
bool exists(const QString& path, struct stat& facts) {
    return ::stat(platform::fileNameBytes(path).constData(), &facts) == 0;
}

// The mode is access's mask: W_OK | X_OK passes only when both rights are there.
bool mayWrite(const QString& path, int mode) {
    return ::access(platform::fileNameBytes(path).constData(), mode) == 0;
}

QString userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    // A user id without a passwd entry still gets a name for the messages, such as "uid 1000".
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name)
                            : QStringLiteral("uid %1").arg(::geteuid());
}

QString groupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

bool inGroup(gid_t gid) {
    // Asked apart, since getgroups need not list the effective group.
    if (::getegid() == gid) {
        return true;
    }
    // A size of 0 only asks for the number of groups.
    const int count = ::getgroups(0, nullptr);
    // A failed count is -1, which without the max would turn into a huge vector size.
    std::vector<gid_t> groups(std::size_t(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    // If getgroups fails, got is -1, the loop does not run and the answer is false.
    for (int i = 0; i < got; ++i) {
        if (groups[std::size_t(i)] == gid) {
            return true;
        }
    }
    return false;
}

// The step that lets this user write `path`: joining its group when the group may write it,
// else a word with whoever owns it.
QString mendFor(const QString& path) {
    struct stat facts {};
    // Joining helps only if the group has the write bit and the user is outside it: mode 0775
    // leads to the group advice, mode 0755 to the general one below.
    if (exists(path, facts) && (facts.st_mode & S_IWGRP) != 0 && !inGroup(facts.st_gid)) {
        const QString group = groupName(facts.st_gid);
        const passwd* entry = ::getpwuid(::geteuid());
        // This goes into a command to be typed, where the "uid 1000" form of userName would be no
        // login, so a placeholder word stands in.
        const QString login =
            entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("USER");
        return inUserLanguage(
                   "add the user %1 to the group %2 (sudo adduser %3 %2), log in "
                   "again and try again",
                   "把用户 %1 加入组 %2（sudo adduser %3 %2），重新登录后再试")
            .arg(userName(), group, login);
    }
    return inUserLanguage(
               "let the user %1 write %2 (change its owner or mode), or pick a place "
               "this user may write",
               "让用户 %1 可以写 %2（改它的所有者或权限），或换一个这个用户可以写的位置")
        .arg(userName(), platform::escapedName(path));
}

Check refused(Check check, const QString& path, const QString& refusing) {
    // The refusing path is the file itself or a directory above it; the second wording names both,
    // so the user sees which one to change.
    check.finding =
        refusing == path
            ? inUserLanguage("%1 cannot be written by the user %2", "%1 不能由用户 %2 写入")
                  .arg(platform::escapedName(path), userName())
            : inUserLanguage("%1: its directory %2 cannot be written by the user %3",
                             "%1：所在的目录 %2 不能由用户 %3 写入")
                  .arg(platform::escapedName(path), platform::escapedName(refusing), userName());
    check.mend = mendFor(refusing);
    return check;
}

Check allowed(Check check, const QString& path) {
    // Present means that writing is allowed: for fileWriteCheck the file itself may not exist yet.
    check.present = true;
    check.finding = platform::escapedName(path);
    return check;
}

}  // namespace

Check fileWriteCheck(const QString& what, const QString& path) {
    Check check(what);
    struct stat facts {};
    if (exists(path, facts) && !mayWrite(path, W_OK)) {
        return refused(check, path, path);
    }
    // Works on the text alone, so the path need not exist: "/a/b/c.ini/.." becomes "/a/b".
    QString directory = QDir::cleanPath(path + QStringLiteral("/.."));
    // Climbs to the nearest directory that exists: with only /home/u there, /home/u/x/y gives
    // /home/u/x and then /home/u. The root ends the climb.
    while (!exists(directory, facts) && directory != QLatin1String("/")) {
        directory = QDir::cleanPath(directory + QStringLiteral("/.."));
    }
    // A rename changes the directory's entries, so the directory must be writable and searchable
    // even when the file itself may be written.
    if (!mayWrite(directory, W_OK | X_OK)) {
        return refused(check, path, directory);
    }
    return allowed(check, path);
}

Check directoryWriteCheck(const QString& what, const QString& directory) {
    Check check(what);
    struct stat facts {};
    // The type is tested second because facts is filled only when exists succeeds. There is no
    // climb to a parent here: a directory that is not there is reported as such.
    if (!exists(directory, facts) || !S_ISDIR(facts.st_mode)) {
        check.finding =
            inUserLanguage("%1 does not exist or is no directory", "%1 不存在或不是目录")
                .arg(platform::escapedName(directory));
        check.mend = inUserLanguage(
            "make this directory (on a removable disk, plug it in first), or give the scheduled "
            "backup a directory of its own with backup-disk check-setup --scheduled-dir DIR",
            "建立这个目录（在可移动的盘上时，先插上），或用 backup-disk check-setup "
            "--scheduled-dir DIR 给定时备份另设一个目录");
        return check;
    }
    if (!mayWrite(directory, W_OK | X_OK)) {
        return refused(check, directory, directory);
    }
    return allowed(check, directory);
}

}  // namespace cli
