#include "localdb/database/RestoreLeftovers.h"

#include "localdb/database/DatabaseFiles.h"
#include "localdb/io/UniqueFd.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace localdb::database {
namespace {

// What mkstemp puts in place of "XXXXXX".
const QString kUniquePart = QStringLiteral("[A-Za-z0-9]{6}");

// An encoded database name (letters, digits, "_", "-", "%XX", "~"), then the suffix.
const QRegularExpression& anyLeftoverName() {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9_%~-]+\\.mdf)\\.restore-") +
                                       kUniquePart + u'$');
    return re;
}

QStringList candidates(const QDir& dir) {
    return dir.entryList({QStringLiteral("*.restore-*")},
                         QDir::Files | QDir::Hidden | QDir::System);
}

void remove(const QDir& dir, const QString& name) {
    ::unlink(platform::fileNameBytes(dir.filePath(name)).constData());
}

}  // namespace

void removeRestoreLeftovers(const QString& instanceDirectory, const QString& database) {
    const QDir dir(instanceDirectory);
    const QRegularExpression own(
        u'^' +
        QRegularExpression::escape(
            QFileInfo(restoreFilePrefix(instanceDirectory, database)).fileName()) +
        kUniquePart + u'$');
    for (const QString& name : candidates(dir)) {
        if (own.match(name).hasMatch()) {
            remove(dir, name);
        }
    }
}

void removeAllRestoreLeftovers(const QString& instanceDirectory) {
    const QDir dir(instanceDirectory);
    for (const QString& name : candidates(dir)) {
        const QRegularExpressionMatch match = anyLeftoverName().match(name);
        if (!match.hasMatch()) {
            continue;
        }
        // A restore holds its database's lock alone from before it makes its file until it has
        // renamed or removed it: holding the lock shared, even briefly, proves none is under
        // way and keeps one from starting meanwhile. A missing lock file proves nothing.
        const io::UniqueFd lock(::open(
            platform::fileNameBytes(dir.filePath(match.captured(1) + QStringLiteral(".lock")))
                .constData(),
            O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (lock.valid() && ::flock(lock.get(), LOCK_SH | LOCK_NB) == 0) {
            remove(dir, name);
        }
    }
}

}  // namespace localdb::database
