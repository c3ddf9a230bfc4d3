#pragma once

#include <QString>
#include <functional>
#include <vector>

// Which of a database's cards stay when a backup keeps only the newest few: only cards that
// pass their check are counted, and a card that does not pass stays where it is.
namespace core {

struct RetentionDecision {
    enum class Kind {
        Kept,     // among the newest `keep` good cards
        Remove,   // a good card beyond them
        Damaged,  // did not pass its check: stays, and is named
    };
    QString path;
    Kind kind;
    QString problem;  // why a damaged card did not pass
};

// The database's cards in the directory but the new one, newest first. Only regular files under
// the tool's card names of that database are cards: links, directories and other files are
// neither counted nor removed.
QStringList olderCards(const QString& directory, const QString& databaseName,
                       const QString& newCard);

// Decides for every card file of the database in the directory: the new card (already checked)
// counts first, then the others from the newest down. A card `goodUnread` vouches for counts
// as good without a read, and one it vouches for beyond the `keep` newest goes unread; every
// other card is checked by `check` (which throws Failure with the reason when the card would not
// restore). Decisions come newest first; `checking` hears of each card before its check.
std::vector<RetentionDecision> decideRetention(
    const QString& directory, const QString& databaseName, const QString& newCard, int keep,
    const std::function<void(const QString& path)>& check,
    const std::function<void(const QString& path)>& checking = {},
    const std::function<bool(const QString& path)>& goodUnread = {});

}  // namespace core
