#pragma once

#include "support/OdbcFixture.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

// Everything the main window touches outside itself, made temporary: the program directory
// (with its data/ subdirectory), the Windows directory of the mode file, the working directory
// the directory controls start in, the tool's own settings and data, and the test process's
// private ODBC configuration. That configuration always defines the catalogue's data source
// "corvane" on the SQLite driver: the driver manager remembers what it has looked up for a while,
// so within one test process the name must keep one meaning. Whether the catalogue stage can read
// is then up to the catalogue file (WindowCatalogue), missing by default. The destructor puts the
// process back as it found it.
class WindowEnvironment {
public:
    WindowEnvironment();
    ~WindowEnvironment();
    WindowEnvironment(const WindowEnvironment&) = delete;
    WindowEnvironment& operator=(const WindowEnvironment&) = delete;

    bool isValid() const;

    QString programDirectory() const;  // ends in "/"
    QString windowsDirectory() const;
    QString workDirectory() const;  // the process's working directory meanwhile
    QString configHome() const;     // $XDG_CONFIG_HOME

    // Sets an environment variable until the environment goes away.
    void setVariable(const char* name, const QString& value);

    // The mode file as the suite writes it: "[sysbak]" and the mode key, in code page 936.
    void writeModeFile(const QString& mode) const;
    QString modeFilePath() const;
    QString readModeFile() const;  // decoded from code page 936; empty when missing

private:
    OdbcFixture odbc_;
    QTemporaryDir root_;
    QByteArray previousDirectory_;
    std::map<QByteArray, std::optional<QByteArray>> savedVariables_;
};
