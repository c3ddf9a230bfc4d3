#include "config/ModeFile.h"

#include "config/PrivateProfile.h"

namespace config {
namespace {

const QString kSection = QStringLiteral("sysbak");
const QString kModeKey = QStringLiteral("备份方式");

}  // namespace

QString readMode(const QString& defaultMode) {
    return getPrivateProfileString(kSection, kModeKey, defaultMode,
                                   QString::fromLatin1(kModeFileName));
}

void clearMode() {
    writePrivateProfileString(kSection, kModeKey, QString(), QString::fromLatin1(kModeFileName));
}

}  // namespace config
