#include "core/DataAccess.h"

#include "config/ToolSettings.h"
#include "dataaccess/OdbcEnvironment.h"
#include "localdb/Engine.h"

namespace core {

void startDataAccess(bool compress) {
    dataaccess::initialiseOdbc();
    localdb::registerEngine(&config::localDbRoot, [compress] {
        if (!compress) {
            return localdb::Compression::Off;
        }
        switch (config::localDbCompression()) {
            case config::CardCompression::Always:
                return localdb::Compression::Always;
            case config::CardCompression::Off:
                return localdb::Compression::Off;
            case config::CardCompression::On:
                break;
        }
        return localdb::Compression::On;
    });
}

}  // namespace core
