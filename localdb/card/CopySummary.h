#pragma once

#include "localdb/format/BackupFormat.h"
#include "localdb/messages/ServerMessages.h"

#include <QString>
#include <QStringList>
#include <chrono>

namespace localdb::card {

// The completion message of a backup or a restore, timed from the statement's start (when the
// object is made): "Processed N pages ..." and "... successfully processed N pages in ...".
class CopySummary {
public:
    explicit CopySummary(messages::Statement statement)
        : statement_(statement), started_(std::chrono::steady_clock::now()) {}

    // The set copied, `setNumber` its place in the card; its pages count in its page size.
    QStringList of(const QString& database, const format::SetHeader& set, int setNumber) const;

private:
    messages::Statement statement_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace localdb::card
