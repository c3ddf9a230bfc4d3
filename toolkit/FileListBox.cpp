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

bool isRegularFile(const QByteArray& path) {
    struct stat facts {};
    return stat(path.constData(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// The regular files of a directory, hidden ones left out, in the order the system gives them.
QStringList regularFiles(const QString& directory) {
    const QByteArray encoded = QFile::encodeName(directory);
    std::unique_ptr<DIR, DirCloser> stream(opendir(encoded.constData()));
    if (!stream) {
        throw Failure(systemErrorText(errno));
    }
    QStringList files;
    while (const dirent* entry = readdir(stream.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        if (isRegularFile(encoded + '/' + entry->d_name)) {
            files.append(QFile::decodeName(entry->d_name));
        }
    }
    return files;
}

}  // namespace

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
    QStringList matching;
    for (const QString& name : regularFiles(directory)) {
        if (matchesWildcard(name, mask)) {
            matching.append(name);
        }
    }
    std::sort(matching.begin(), matching.end(), [](const QString& a, const QString& b) {
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    // Only a directory that could be read becomes the list's own.
    directory_ = directory;
    mask_ = mask;
    names_ = matching;
    clear();
    addItems(names_);
}

}  // namespace toolkit
