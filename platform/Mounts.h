#pragma once

#include <QString>
#include <vector>

namespace platform {

// A mounted file system as the drive selector shows it.
struct Drive {
    QString mountPoint;  // "/", "/home", "/media/usb"
    QString entryText;   // mount point, then " [label]" for a disk or " source" for a network share
};

// Real (not virtual) mounted file systems, sorted by mount point.
std::vector<Drive> listDrives();

// The longest mount point that contains the directory.
QString mountPointOf(const QString& directory);

}  // namespace platform
