#pragma once

#include "dataaccess/port/Connection.h"
#include "dataaccess/port/ConnectionString.h"

#include <functional>
#include <memory>

namespace dataaccess {

// Opens a connection through `open` and keeps a record of it in the log's statement category:
// the attempt, its time and outcome, and then every statement run on it with its start, end,
// time taken and outcome. The record names the provider, the data source and the database,
// never a password nor the whole connection string; parameter values are not written either.
std::unique_ptr<Connection> openWithStatementLog(
    const ConnectionString& pairs,
    const std::function<std::unique_ptr<Connection>(const ConnectionString&)>& open);

}  // namespace dataaccess
