#pragma once

#include "dataaccess/ConnectionString.h"
#include "localdb/EngineConnection.h"

#include <functional>
#include <memory>

namespace localdb {

// Fills the data access's slot for the "(localdb)\NAME" data source: instance NAME is the
// directory NAME under the engine's root, which `root` gives at each connection (the settings
// may name another between two), and the connection's current database is the connection
// string's Initial Catalog (master when it has none). `compression`, asked at each connection
// too, is how the connection's backups write their sets.
void registerEngine(
    std::function<QString()> root, std::function<operations::Compression()> compression = [] {
        return operations::Compression::On;
    });

// The connection the slot opens; throws Failure when the instance does not exist.
std::unique_ptr<EngineConnection> openEngineConnection(
    const QString& root, const QString& instance, const dataaccess::ConnectionString& text,
    operations::Compression compression = operations::Compression::On);

}  // namespace localdb
