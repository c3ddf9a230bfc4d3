/*
 * Spawns the helper found in the running executable's directory, hands it the caller's open file
 * as descriptor 3 and turns its exit status into the result. The duplicate shares the caller's
 * open file description, so a lease taken on it remains after the child exits.
 */
#include "localdb/database/LeaseHelper.h"

#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace localdb::database {
namespace {

constexpr const char* kHelperName = "backup-disk-lease";
// Where the helper expects the file (leasehelper/main.cpp).
constexpr int kHelperFd = 3;

std::string besideExecutable(const char* name) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(self, std::size_t(n));
    // Keeps the slash: "/opt/x/server" becomes "/opt/x/".
    path.resize(path.rfind('/') + 1);
    return path + name;
}

}  // namespace

int leaseThroughHelper(int fd) {
    const std::string helper = besideExecutable(kHelperName);
    if (helper.empty()) {
        return ENOENT;
    }
    // A duplicate onto itself would keep the descriptor's close-on-exec.
    if (fd == kHelperFd) {
        return EBADF;
    }
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return ENOMEM;
    }
    ::posix_spawn_file_actions_adddup2(&actions, fd, kHelperFd);
    char* const argv[] = {const_cast<char*>(kHelperName), nullptr};
    char* const envp[] = {nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno.
    if (spawned != 0) {
        return spawned;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return ECHILD;
        }
    }
    // A helper ended by a signal has no exit status to pass on, and must not look like a 0.
    if (!WIFEXITED(status)) {
        return EINTR;
    }
    return WEXITSTATUS(status);
}

}  // namespace localdb::database
