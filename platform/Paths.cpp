#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

QString& programDirectoryOverride() {
    static QString directory;
    return directory;
}

QString withFinalSlash(QString directory) {
    if (!directory.endsWith(u'/')) {
        directory.append(u'/');
    }
    return directory;
}

QString environment(const char* name) {
    return QFile::decodeName(qgetenv(name));
}

}  // namespace

QString programDirectory() {
    if (!programDirectoryOverride().isEmpty()) {
        return programDirectoryOverride();
    }
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return withFinalSlash(QFileInfo(executable).absolutePath());
}

void overrideProgramDirectory(const QString& directory) {
    programDirectoryOverride() = directory.isEmpty() ? QString() : withFinalSlash(directory);
}

QString windowsDirectory() {
    const QString windir = environment("WINDIR");
    if (!windir.isEmpty()) {
        return windir;
    }
    const QString configHome = environment("XDG_CONFIG_HOME");
    if (!configHome.isEmpty() && QDir::isAbsolutePath(configHome)) {
        return configHome;
    }
    return joinPath(QDir::homePath(), QStringLiteral(".config"));
}

QString joinPath(const QString& directory, const QString& name) {
    if (directory.endsWith(u'/')) {
        return directory + name;
    }
    return directory + u'/' + name;
}

}  // namespace platform
