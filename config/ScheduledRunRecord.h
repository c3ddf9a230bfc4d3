#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// How the user's last scheduled backup went, kept where the user's own state lives
// ($XDG_STATE_HOME/backup-disk/scheduled-run.json) for `status` and the failure notice. The run
// writes it twice: when it starts, with its process id (so that a run killed part way shows as
// one that never ended, and a run still going as one that is), and when it ends.
namespace config {

struct ScheduledRun {
    QDateTime started;               // local time
    std::optional<QDateTime> ended;  // none: the run did not end (killed, or still running)
    int exitCode = -1;               // the run's exit code, once it ended
    QString card;                    // the card it wrote, when it wrote one
    qint64 cardSize = -1;            // its size in bytes, where this machine can see it
    QString problem;                 // the last failure it reported, when there was one
    qint64 pid = 0;                  // the process that ran it; 0 in a record without one
    QStringList damagedCards;        // older cards that did not pass their check

    bool succeeded() const { return ended.has_value() && exitCode == 0; }
};

// The record's path.
QString scheduledRunRecordPath();

// Replaces the record as a whole (a new file renamed over the old one): a reader never sees
// half of one. Throws Failure naming the path when it cannot be written.
void writeScheduledRun(const ScheduledRun& run);

// The record, or nothing when there is none. A record that cannot be read or understood, or
// that is no regular file (a FIFO would hold the reader up for ever), is reported as a run
// whose end is unknown, with the reason as its problem.
std::optional<ScheduledRun> readScheduledRun();

}  // namespace config
