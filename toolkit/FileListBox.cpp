#include "toolkit/FileListBox.h"

#include "common/Failure.h"
#include "toolkit/SystemError.h"
#include "toolkit/Wildcard.h"

#include <dirent.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <memory>

namespace toolkit {

namespace {

struct DirCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

using DirStream = std::unique_ptr<DIR, DirCloser>;

DirStream openDirectory(const QByteArray& encoded) {
    DirStream stream(opendir(encoded.constData()));
    if (!stream) {
        throw Failure(systemErrorText(errno));
    }
    return stream;
}

// The entry's own type when the file system gives it; a link, or an entry of unknown type, is
// looked up (a link counts as what it leads to).
bool isRegularFile(const QByteArray& directory, const QByteArray& name, unsigned char type) {
    if (type == DT_REG) {
        return true;
    }
    if (type != DT_UNKNOWN && type != DT_LNK) {
        return false;
    }
    struct stat facts {};
    const QByteArray path = directory + '/' + name;
    return stat(path.constData(), &facts) == 0 && S_ISREG(facts.st_mode);
}

}  // namespace

FileListBox::Listing FileListBox::list(const QString& directory) {
    Listing listing;
    listing.directory = directory;
    listing.encoded = QFile::encodeName(directory);
    const DirStream stream = openDirectory(listing.encoded);
    while (const dirent* entry = readdir(stream.get())) {
        if (entry->d_name[0] != '.') {
            listing.entries.push_back({QByteArray(entry->d_name), entry->d_type});
        }
    }
    return listing;
}

// The regular files of the listing that match the mask, in the order the system gave them. Only
// the names that match are looked at further.
QStringList FileListBox::matching(const Listing& listing, const QString& mask) {
    QStringList files;
    for (const Entry& entry : listing.entries) {
        const QString name = QFile::decodeName(entry.name);
        if (matchesWildcard(name, mask) && isRegularFile(listing.encoded, entry.name, entry.type)) {
            files.append(name);
        }
    }
    return files;
}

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
        openDirectory(QFile::encodeName(directory));
        directory_ = directory;
        return;
    }
    read(directory, mask_);
}

void FileListBox::read(const QString& directory, const QString& mask) {
    std::optional<Listing> fresh;
    if (!holding_ || !held_ || held_->directory != directory) {
        fresh = list(directory);
    }
    QStringList names = matching(fresh ? *fresh : *held_, mask);
    if (holding_ && fresh) {
        held_ = std::move(fresh);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    // Only a directory that could be read becomes the list's own.
    directory_ = directory;
    mask_ = mask;
    names_ = names;
    read_ = true;
    clear();
    addItems(names_);
}

}  // namespace toolkit
