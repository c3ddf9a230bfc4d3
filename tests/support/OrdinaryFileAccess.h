#pragma once

#include <linux/capability.h>
#include <QString>

// While it lives, the calling thread meets file permissions as an ordinary user does, also when
// the tests run as root: root's power to read and search any directory is set aside, and given
// back at the end. A directory of mode 0100 can then be entered but not listed.
class OrdinaryFileAccess {
public:
    OrdinaryFileAccess();
    ~OrdinaryFileAccess();
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

    // Whether this thread can list the directory's entries now.
    static bool canList(const QString& directory);

private:
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};
