#include "core/DataAccess.h"

#include "config/ToolSettings.h"
#include "dataaccess/OdbcEnvironment.h"
#include "localdb/Engine.h"

namespace core {

void startDataAccess(bool compress) {
    dataaccess::initialiseOdbc();
    localdb::registerEngine(&config::localDbRoot, [compress] {
        return compress && config::localDbCompress() ? localdb::Compression::On
                                                     : localdb::Compression::Off;
    });
}

}  // namespace core
