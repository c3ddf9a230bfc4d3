#include "toolkit/FileListBox.h"

#include "common/Failure.h"
#include "toolkit/MatchingFiles.h"

#include <QDir>

namespace toolkit {

FileListBox::FileListBox(const QString& mask, QWidget* parent)
    : QListWidget(parent), mask_(mask), directory_(QDir::currentPath()) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setUniformItemSizes(true);
    try {
        read(directory_, mask_);
    } catch (const Failure&) {
        // A working directory that has gone away leaves the list empty until the next change.
    }
}

void FileListBox::setMask(const QString& mask) {
    if (mask == mask_) {
        return;
    }
    read(directory_, mask);
}

void FileListBox::setDirectory(const QString& directory) {
    if (directory == directory_) {
        return;
    }
    read(directory, mask_);
}

void FileListBox::read(const QString& directory, const QString& mask) {
    const QStringList matching = matchingFiles(directory, mask);
    // Only a directory that could be read becomes the list's own.
    directory_ = directory;
    mask_ = mask;
    names_ = matching;
    clear();
    addItems(names_);
}

}  // namespace toolkit
