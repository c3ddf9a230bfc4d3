#pragma once

#include "catalogue/ConnectionString.h"
#include "localdb/EngineConnection.h"

#include <memory>

namespace localdb {

// Fills the catalogue's slot for the "(localdb)\NAME" data source: instance NAME is the
// directory NAME under the engine's root (config::localDbRoot()), and the connection's current
// database is the connection string's Initial Catalog (master when it has none).
void registerEngine();

// The connection the slot opens; throws Failure when the instance does not exist.
std::unique_ptr<EngineConnection> openEngineConnection(const QString& root, const QString& instance,
                                                       const catalogue::ConnectionString& text);

}  // namespace localdb
