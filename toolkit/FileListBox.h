#pragma once

#include <QListWidget>
#include <QStringList>

namespace toolkit {

// The names of the regular files of one directory that match a mask, hidden files and
// sub-directories left out, sorted ascending without regard to letter case. The directory is
// read only when the directory or the mask changes, and once when the list is made.
class FileListBox : public QListWidget {
    Q_OBJECT

public:
    // Starts at the process's working directory, read with the given mask; a directory that
    // cannot be read then leaves the list empty.
    FileListBox(const QString& mask, QWidget* parent);

    const QString& mask() const { return mask_; }
    // Reads the directory again when the mask differs; throws Failure when it cannot be read.
    void setMask(const QString& mask);

    const QString& directory() const { return directory_; }
    // Reads the new directory when it differs; throws Failure when it cannot be read.
    void setDirectory(const QString& directory);

    const QStringList& names() const { return names_; }

private:
    void read(const QString& directory, const QString& mask);

    QString mask_;
    QString directory_;
    QStringList names_;
};

}  // namespace toolkit
