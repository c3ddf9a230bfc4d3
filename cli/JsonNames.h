#pragma once

#include <QJsonObject>
#include <QString>

namespace cli {

// Puts a file name, or a text that holds one, into `object` under `key` as people read it, so
// that the output stays valid UTF-8 whatever bytes the name has; a name with bytes that are no
// UTF-8 also goes under key + "_bytes", escaped as platform::escapedName escapes it, which reads
// back to its bytes. An empty name puts nothing.
void insertName(QJsonObject& object, const QString& key, const QString& name);

}  // namespace cli
