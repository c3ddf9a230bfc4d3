#include "localdb/EngineConnection.h"

#include "common/Failure.h"
#include "localdb/BackupOperation.h"
#include "localdb/Deadline.h"
#include "localdb/FileIo.h"
#include "localdb/ProgressHook.h"
#include "localdb/RestoreLeftovers.h"
#include "localdb/RestoreOperation.h"
#include "localdb/ServerMessages.h"
#include "localdb/Statement.h"
#include "localdb/VerifyOperation.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace localdb {
namespace {

// How long opening a connection waits for a restore of its database to end.
constexpr auto kLoginWait = std::chrono::seconds(15);
constexpr int kLoginPollMs = 50;

}  // namespace

EngineConnection::EngineConnection(QString instanceDirectory, QString database,
                                   Compression compression)
    : instanceDirectory_(std::move(instanceDirectory)),
      database_(database.isEmpty() ? QStringLiteral("master") : std::move(database)),
      compression_(compression) {
    if (instanceDirectory_.isEmpty() || !QFileInfo(instanceDirectory_).isDir()) {
        throw Failure(messages::instanceDoesNotExist());
    }
    const auto giveUp = std::chrono::steady_clock::now() + kLoginWait;
    for (;;) {
        inUse_ = std::make_unique<DatabaseLock>(instanceDirectory_, database_,
                                                DatabaseLock::Mode::Shared);
        if (inUse_->held()) {
            break;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            throw Failure(messages::databaseIsRestoring(database_));
        }
        QThread::msleep(kLoginPollMs);
    }
    removeAllRestoreLeftovers(instanceDirectory_);
}

EngineConnection::~EngineConnection() = default;

dataaccess::ResultSet EngineConnection::query(const QString& sql, int timeoutSeconds) {
    // Neither statement returns rows.
    execute(sql, {}, timeoutSeconds);
    return {};
}

long long EngineConnection::execute(const QString& sql,
                                    const std::vector<dataaccess::Value>& parameters,
                                    int timeoutSeconds) {
    messages_.clear();
    cancelled_.store(false);
    reportPercentDone(-1);
    reportBytesDone(-1);
    reportWaitingForLock(false);
    const auto waitOver = qScopeGuard([this] { reportWaitingForLock(false); });
    const Deadline deadline(timeoutSeconds, &cancelled_);
    long long planned = 0;
    const progress::Listener listener([this, &planned](progress::Point point, long long chunk) {
        // Any other point comes once the lock is had.
        reportWaitingForLock(point == progress::Point::Waiting);
        if (point == progress::Point::Planned) {
            planned = chunk;
        } else if (point == progress::Point::ChunkWritten && planned > 0) {
            reportPercentDone(static_cast<int>(std::min(chunk, planned) * 100 / planned));
            // Whole chunks: the last one may be short, which a rate does not notice.
            reportBytesDone(std::min(chunk, planned) * static_cast<long long>(fileio::kChunkSize));
        }
    });
    const std::optional<Statement> statement = parseStatement(sql, parameters);
    if (!statement) {
        return -1;
    }
    switch (statement->kind) {
        case Statement::Kind::Backup:
            messages_ = backupDatabase(instanceDirectory_, statement->database, statement->device,
                                       compression_, deadline);
            break;
        case Statement::Kind::Restore:
            messages_ = restoreDatabase(instanceDirectory_, statement->database, statement->device,
                                        deadline);
            break;
        case Statement::Kind::VerifyOnly:
            messages_ = verifyBackup(instanceDirectory_, statement->device, deadline);
            break;
    }
    return -1;
}

}  // namespace localdb
