#include "localdb/Engine.h"

#include "catalogue/Providers.h"
#include "config/ToolSettings.h"
#include "localdb/DatabaseFiles.h"

namespace localdb {

void registerEngine() {
    catalogue::setEmbeddedEngine(
        [](const QString& instance,
           const catalogue::ConnectionString& text) -> std::unique_ptr<catalogue::Connection> {
            return openEngineConnection(config::localDbRoot(), instance, text);
        });
}

std::unique_ptr<EngineConnection> openEngineConnection(const QString& root, const QString& instance,
                                                       const catalogue::ConnectionString& text) {
    return std::make_unique<EngineConnection>(instanceDirectory(root, instance),
                                              text.value(QStringLiteral("Initial Catalog")));
}

}  // namespace localdb
