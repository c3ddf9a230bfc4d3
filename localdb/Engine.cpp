#include "localdb/Engine.h"

#include "dataaccess/port/EmbeddedEngine.h"
#include "localdb/DatabaseFiles.h"

namespace localdb {

void registerEngine(std::function<QString()> root, std::function<Compression()> compression) {
    dataaccess::setEmbeddedEngine(
        [root = std::move(root), compression = std::move(compression)](
            const QString& instance,
            const dataaccess::ConnectionString& text) -> std::unique_ptr<dataaccess::Connection> {
            return openEngineConnection(root(), instance, text, compression());
        });
}

std::unique_ptr<EngineConnection> openEngineConnection(const QString& root, const QString& instance,
                                                       const dataaccess::ConnectionString& text,
                                                       Compression compression) {
    return std::make_unique<EngineConnection>(instanceDirectory(root, instance),
                                              text.value(QStringLiteral("Initial Catalog")),
                                              compression);
}

}  // namespace localdb
