#pragma once

#include "dataaccess/port/Connection.h"
#include "dataaccess/port/ConnectionString.h"

#include <functional>
#include <memory>

namespace dataaccess {

// The slot of the embedded engine behind the "(localdb)\NAME" data source: it receives the
// instance NAME and the parsed connection string. Empty until an engine fills it.
using EmbeddedEngineFactory =
    std::function<std::unique_ptr<Connection>(const QString& instance, const ConnectionString&)>;

void setEmbeddedEngine(EmbeddedEngineFactory factory);
const EmbeddedEngineFactory& embeddedEngine();

}  // namespace dataaccess
