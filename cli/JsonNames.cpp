/*
 * Writes a name into a JSON object in readable form, and adds the escaped form only where the
 * readable one loses bytes.
 */
#include "cli/JsonNames.h"

#include "platform/FileNames.h"

namespace cli {

void insertName(QJsonObject& object, const QString& key, const QString& name) {
    if (name.isEmpty()) {
        return;
    }
    object.insert(key, platform::readableName(name));
    if (platform::holdsForeignBytes(name)) {
        object.insert(key + QStringLiteral("_bytes"), platform::escapedName(name));
    }
}

}  // namespace cli
