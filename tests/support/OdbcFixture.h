#pragma once

#include "support/ScopedEnv.h"

#include <QString>
#include <QTemporaryDir>
#include <optional>

// A private ODBC configuration for one test: an odbcinst.ini naming the installed SQLite3,
// FreeTDS and MDBTools drivers by absolute path, and an odbc.ini holding only the data sources
// the test adds. ODBCSYSINI and ODBCINI point at them while the fixture lives.
//
// The driver manager reads ODBCSYSINI and ODBCINI once per process and remembers each
// data-source entry it has looked up for about 20 seconds. So the two files keep one place for
// the whole test process (odbc.ini is emptied by each fixture), and within one test executable a
// data-source name should always name the same driver; a test that needs a name to be unknown
// uses a name no other test defines.
class OdbcFixture {
public:
    OdbcFixture();
    OdbcFixture(const OdbcFixture&) = delete;
    OdbcFixture& operator=(const OdbcFixture&) = delete;

    // Adds a data source on the named driver ("SQLite3", "MDBTools", "FreeTDS"); `database`
    // goes in as Database= and DBQ=.
    void addDataSource(const QString& name, const QString& driver, const QString& database);

    // A fresh directory for the test's own files (removed with the fixture).
    QString directory() const { return files_.path(); }

    // Absolute path of an installed ODBC driver library (e.g. "libsqlite3odbc.so"), or empty.
    static QString driverLibrary(const QString& fileName);

    // Has the driver manager log every ODBC call of this process into `file`, with the
    // arguments each call passed on to the driver. The driver manager reads this once, when it
    // makes its environment: call it before the first fixture and the first connection of the
    // test process, in an executable of its own.
    static void traceCallsInto(const QString& file);

private:
    QTemporaryDir files_;
    std::optional<ScopedEnv> systemIni_;
    std::optional<ScopedEnv> userIni_;
};
