#include "toolkit/MatchingFiles.h"

#include "common/Failure.h"
#include "toolkit/SystemError.h"
#include "toolkit/Wildcard.h"

#include <dirent.h>
#include <sys/stat.h>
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

QStringList matchingFiles(const QString& directory, const QString& mask) {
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
    return matching;
}

}  // namespace toolkit
