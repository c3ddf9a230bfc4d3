#pragma once

#include "config/CheckedCardRecord.h"

#include <QString>
#include <optional>

namespace checkedcards {

// The card file at `path` as it stands now, for the checked-card record; nothing when it is no
// regular file, no card of the embedded engine whose sets are all whole, cannot be read, or
// changed while it was looked at: a card the record cannot tell apart is never vouched for.
std::optional<config::CardIdentity> identifyCard(const QString& path);

}  // namespace checkedcards
