#pragma once

#include "config/CheckedCardRecord.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace checkedcards {

// The checked-card record as one run uses it: which cards it may take as good without reading
// them, which of those it reads again tonight all the same, and what its own checks found.
class CheckedCards {
public:
    // In use only for the embedded engine's cards: a server's cards are checked where the
    // server reads them, on its own path to the file, so the record vouches for none of them.
    explicit CheckedCards(bool inUse);

    // Whether the card passed a whole check and is the same file, unchanged, since (under this
    // name or another).
    bool vouchesFor(const QString& path);

    // Reads the card whole by `check` (which throws when it does not pass): a pass is recorded
    // with the card as it stood before the check, a failure forgets the card.
    void checkWhole(const QString& path, const std::function<void(const QString&)>& check);

    // A backup with --keep begins a night.
    void beginNight();

    // Of the cards a retention keeps beside the new one (`kept`, newest first), those vouched
    // for that are read whole again tonight: the ceil(kept / nights) read longest ago, the older
    // card first among those read on the same night. So each kept card is read again within
    // `nights` nights.
    QSet<QString> dueTonight(const QStringList& kept, int nights);

    // Writes the record as another run may have left it, with this run's findings, without the
    // cards gone from disk. A record that cannot be written is passed over: the next run reads
    // the cards again.
    void save();

    // What a run found of one card: that it is good as it stood (and when it was read), or that
    // it is not, which forgets it.
    struct Finding {
        QString path;
        std::optional<config::CardIdentity> identity;  // none: the record could not tell it
        bool good = false;
        qint64 night = 0;
    };

private:
    const config::CheckedCard* entryFor(const config::CardIdentity& identity) const;
    // The night the card was last read whole, when the record vouches for it.
    std::optional<qint64> nightVouchedFor(const QString& path);

    bool inUse_;
    config::CheckedCardRecord record_;
    std::vector<Finding> found_;  // to be laid over the record as another run may have left it
    bool nightBegun_ = false;
};

}  // namespace checkedcards
