/*
 * Turns a copied set's header and the steady-clock time since construction into the completion
 * message.
 */
#include "localdb/card/CopySummary.h"

namespace localdb::card {

QStringList CopySummary::of(const QString& database, const format::SetHeader& set,
                            int setNumber) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started_)
                             .count();
    // A page size of zero gives 0 pages instead of a division by zero; a partial page is dropped.
    const long long pages = set.pageSize ? set.databaseLength / set.pageSize : 0;
    return messages::processed(statement_, database, set.database, setNumber, pages,
                               static_cast<long long>(set.databaseLength), elapsed);
}

}  // namespace localdb::card
