#pragma once

#include "localdb/operations/CardInspection.h"

#include <QString>

// The hint over a card in the list: what the card holds and whether it is sound, in the words
// of the window's users.
namespace cardhint {

// While the card is being checked: only its size is known (-1: not even that, the file is gone).
QString checking(qint64 size);

// Once it has been checked; `size` as for checking().
QString checked(const localdb::operations::CardInspection& card, qint64 size);

// A card the window cannot judge (another server's): its file name, size and modification time
// (ms since 1970-01-01 UTC), and who checks it. `size` as for checking().
QString unjudged(const QString& name, qint64 size, qint64 modifiedMs);

}  // namespace cardhint
