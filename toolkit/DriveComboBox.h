#pragma once

#include "platform/Mounts.h"

#include <QComboBox>
#include <QPointer>
#include <vector>

namespace toolkit {

class DirectoryListBox;

// The drives present (mounted file systems), one entry each. Linked to a directory list:
// choosing another drive moves the list to that drive's mount point, and a move of the list
// onto another drive selects that drive here. A failed move leaves the chosen drive showing.
class DriveComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kMountPointRole = Qt::UserRole;

    // Lists the system's drives and selects the drive of the process's working directory.
    explicit DriveComboBox(QWidget* parent);

    // Replaces the drives listed (the system's are read once, when the selector is made).
    void setDrives(std::vector<platform::Drive> drives);
    const std::vector<platform::Drive>& drives() const { return drives_; }

    void setDirList(DirectoryListBox* dirList);
    void setColor(const QColor& color);

    // The chosen entry's text and mount point.
    QString text() const { return currentText(); }
    QString drive() const;
    // The mount point of the drive a directory lies on.
    QString driveOf(const QString& directory) const;

private:
    void selectDrive(const QString& mountPoint);
    void choose(int index);

    std::vector<platform::Drive> drives_;
    QPointer<DirectoryListBox> dirList_;
};

}  // namespace toolkit
