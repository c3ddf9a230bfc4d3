#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace platform {

// A mounted file system as the drive selector shows it.
struct Drive {
    QString mountPoint;  // "/", "/home", "/media/usb"
    QString entryText;   // mount point, then " [label]" for a disk or " source" for a network share
};

// Real (not virtual) mounted file systems, sorted by mount point. The root is always there,
// whatever file system holds it, so the list is never empty.
std::vector<Drive> listDrives();

// The longest mount point among listDrives() that contains the directory, compared path
// component by path component ("/home2" is not under "/home").
QString mountPointOf(const QString& directory);

// What the mount table alone does not say about a block device.
struct DeviceFacts {
    // Volume label of the device (as named in the mount table) mounted on the mount point,
    // empty when it has none.
    std::function<QString(const QString& device, const QString& mountPoint)> labelOf;
    // Whether the device is removable media other than an optical drive.
    std::function<bool(const QString& device)> isRemovable;
};

// The drives of a mount table in the format of /proc/self/mounts.
std::vector<Drive> drivesFromMountTable(const QByteArray& mountTable, const DeviceFacts& facts);

// The longest mount point among drives that contains the directory.
QString mountPointOf(const QString& directory, const std::vector<Drive>& drives);

// Facts about block devices: labels as QStorageInfo reads them, removable media from /sys/block.
DeviceFacts systemDeviceFacts();

}  // namespace platform
