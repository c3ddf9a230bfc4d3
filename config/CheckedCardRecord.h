#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The cards that passed a whole check, kept where the user's own state lives
// ($XDG_STATE_HOME/backup-disk/checked-cards.json), so that a card nobody changed since is not
// read again on every run. Only a cache: a record that is missing, unreadable or not understood
// reads as empty, and every card is then checked as if there were none.
namespace config {

// What tells one card file from another without reading it: its device, inode, size,
// modification time, and the digest of its own index (localdb::card::cardIndexDigest).
struct CardIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;  // since 1970-01-01 UTC
    QByteArray indexDigest;

    bool operator==(const CardIdentity&) const = default;
};

struct CheckedCard {
    QString path;
    CardIdentity identity;  // as it stood before the check that passed
    qint64 night = 0;       // the retention run (see CheckedCardRecord::night) of that check
};

struct CheckedCardRecord {
    // Counts the backups with --keep, each one a night: the share of cards read again goes by
    // the nights since each was last read whole.
    qint64 night = 0;
    std::vector<CheckedCard> cards;
};

QString checkedCardRecordPath();

// The record; empty when there is none or it cannot be read or understood. An entry that is not
// whole is left out.
CheckedCardRecord readCheckedCardRecord();

// Replaces the record as a whole (a new file of the owner's alone, renamed over the old one): a
// reader never sees half of one. Returns false, errno set, when it cannot be written.
bool writeCheckedCardRecord(const CheckedCardRecord& record);

}  // namespace config
