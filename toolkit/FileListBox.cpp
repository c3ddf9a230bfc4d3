#include "toolkit/FileListBox.h"

#include "common/Failure.h"

#include <QDir>

namespace toolkit {

FileListBox::OneReading::OneReading(FileListBox* list) : list_(list) {
    list_->holding_ = true;
}

FileListBox::OneReading::~OneReading() {
    list_->holding_ = false;
    list_->held_.reset();
}

FileListBox::FileListBox(const QString& mask, QWidget* parent)
    : QListWidget(parent), mask_(mask), directory_(QDir::currentPath()) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setUniformItemSizes(true);
}

const QStringList& FileListBox::names() {
    if (!read_) {
        try {
            read(directory_, mask_);
        } catch (const Failure&) {
            // A working directory that has gone away leaves the list empty until the next change.
            read_ = true;
        }
    }
    return names_;
}

void FileListBox::setMask(const QString& mask) {
    if (mask == mask_ && read_) {
        return;
    }
    read(directory_, mask);
}

void FileListBox::setDirectory(const QString& directory) {
    if (directory == directory_) {
        return;
    }
    if (!read_) {
        // Not read yet: only the reading to come will need the names, but a directory that
        // cannot be read fails now, as it would have failed being read.
        checkDirectoryOpens(directory);
        directory_ = directory;
        return;
    }
    read(directory, mask_);
}

void FileListBox::read(const QString& directory, const QString& mask) {
    std::optional<DirectoryListing> fresh;
    if (!holding_ || !held_ || held_->directory != directory) {
        fresh = readDirectory(directory);
    }
    QStringList names = matchingFiles(fresh ? *fresh : *held_, mask);
    if (holding_ && fresh) {
        held_ = std::move(fresh);
    }
    // Only a directory that could be read becomes the list's own.
    directory_ = directory;
    mask_ = mask;
    names_ = names;
    read_ = true;
    clear();
    addItems(names_);
}

}  // namespace toolkit
