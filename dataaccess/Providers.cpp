#include "dataaccess/Providers.h"

#include "common/Failure.h"
#include "config/ToolSettings.h"
#include "dataaccess/AccessConnection.h"
#include "dataaccess/DatabaseFileFormat.h"
#include "dataaccess/OdbcConnection.h"
#include "dataaccess/OdbcConnectionText.h"
#include "dataaccess/OdbcDataSources.h"
#include "dataaccess/SqlServerAddress.h"
#include "dataaccess/StatementLog.h"
#include "dataaccess/port/EmbeddedEngine.h"

#include <initializer_list>
#include <optional>

namespace dataaccess {
namespace {

[[noreturn]] void providerNotFound() {
    throw Failure(QStringLiteral("Provider cannot be found. It may not be properly installed."));
}

// The value of whichever of the spellings comes last, as the later key counts.
QString lastValueOf(const ConnectionString& pairs, std::initializer_list<const char*> keys) {
    const auto& all = pairs.pairs();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        for (const char* key : keys) {
            if (it->first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                return it->second;
            }
        }
    }
    return {};
}

// The database file itself, through the driver that reads its format.
std::unique_ptr<Connection> openDatabaseFile(const QString& file) {
    OdbcConnectionText text(OdbcConnectionText::Driver::PlainValues);
    switch (databaseFileFormat(file)) {
        case DatabaseFileFormat::Missing:
            throw Failure(QStringLiteral("Could not find file '%1'.").arg(file));
        case DatabaseFileFormat::Unreadable:
            throw Failure(QStringLiteral("Could not open file '%1'.").arg(file));
        case DatabaseFileFormat::Unknown:
            throw Failure(QStringLiteral("Unrecognized database format '%1'.").arg(file));
        case DatabaseFileFormat::SQLite:
            text.add(QStringLiteral("Driver"), QStringLiteral("SQLite3"))
                .add(QStringLiteral("Database"), file)
                .add(QStringLiteral("NoCreat"), QStringLiteral("1"));
            break;
        case DatabaseFileFormat::Access:
            text.add(QStringLiteral("Driver"), QStringLiteral("MDBTools"))
                .add(QStringLiteral("DBQ"), file);
            return std::make_unique<AccessConnection>(
                std::make_unique<OdbcConnection>(text.text()));
    }
    return std::make_unique<OdbcConnection>(text.text());
}

// ODBC data source; the Initial Catalog is the database file opened, whatever the source says.
std::unique_ptr<Connection> openOdbcDataSource(const ConnectionString& pairs) {
    const QString dataSource = pairs.value(QStringLiteral("Data Source"));
    const QString file = pairs.value(QStringLiteral("Initial Catalog"));
    const bool onAccessDriver =
        dataSourceDriver(dataSource).compare(QLatin1String("MDBTools"), Qt::CaseInsensitive) == 0;
    // The Access driver lets the data source's own file win over the connection string's, so a
    // data source on it is bypassed: the file is opened directly.
    if (!file.isEmpty() && onAccessDriver) {
        return openDatabaseFile(file);
    }
    OdbcConnectionText text(OdbcConnectionText::Driver::PlainValues);
    text.add(QStringLiteral("DSN"), dataSource);
    if (!file.isEmpty()) {
        // A missing catalogue must fail, not be created empty.
        text.add(QStringLiteral("Database"), file);
        text.add(QStringLiteral("NoCreat"), QStringLiteral("1"));
    }
    text.add(QStringLiteral("UID"), lastValueOf(pairs, {"User ID", "UID"}));
    text.add(QStringLiteral("PWD"), lastValueOf(pairs, {"Password", "PWD"}));
    auto connection = std::make_unique<OdbcConnection>(text.text());
    if (onAccessDriver) {
        return std::make_unique<AccessConnection>(std::move(connection));
    }
    return connection;
}

std::unique_ptr<Connection> openSqlServer(const ConnectionString& pairs) {
    const SqlServerAddress address =
        parseSqlServerAddress(pairs.value(QStringLiteral("Data Source")));
    OdbcConnectionText text(OdbcConnectionText::Driver::BracedValues);
    text.add(QStringLiteral("Driver"), config::sqlServerDriver())
        .add(QStringLiteral("Server"), address.server);
    if (!address.port.isEmpty()) {
        text.add(QStringLiteral("Port"), address.port);
    }
    text.add(QStringLiteral("Database"), pairs.value(QStringLiteral("Initial Catalog")))
        // Without it the driver sends UTF-8 text as if it were Latin-1: Chinese names arrive
        // garbled.
        .add(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"))
        .add(QStringLiteral("TDS_Version"), QStringLiteral("7.4"))
        .add(QStringLiteral("UID"), lastValueOf(pairs, {"User ID", "UID"}))
        .add(QStringLiteral("PWD"), lastValueOf(pairs, {"Password", "PWD"}));
    OdbcConnection::Options options;
    options.loginTimeoutSeconds = config::sqlServerLoginTimeout();
    options.wideConnectionString = true;
    options.serverMessageNumbers = true;
    return std::make_unique<OdbcConnection>(text.text(), options);
}

std::unique_ptr<Connection> openRoute(const ConnectionString& pairs) {
    const QString provider = pairs.value(QStringLiteral("Provider")).trimmed();
    auto is = [&provider](const char* name) {
        return provider.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("MSDASQL.1")) {
        return openOdbcDataSource(pairs);
    }
    if (is("Microsoft.Jet.OLEDB.4.0")) {
        return openDatabaseFile(pairs.value(QStringLiteral("Data Source")));
    }
    if (is("SQLOLEDB.1")) {
        if (const auto instance = embeddedInstance(pairs.value(QStringLiteral("Data Source")))) {
            if (!embeddedEngine()) {
                providerNotFound();
            }
            return embeddedEngine()(*instance, pairs);
        }
        return openSqlServer(pairs);
    }
    providerNotFound();
}

}  // namespace

// "(localdb)\NAME" gives NAME; anything else is not the embedded engine.
std::optional<QString> embeddedInstance(const QString& dataSource) {
    static const QString prefix = QStringLiteral("(localdb)\\");
    const QString trimmed = dataSource.trimmed();
    if (!trimmed.startsWith(prefix, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return trimmed.mid(prefix.size());
}

std::unique_ptr<Connection> openConnection(const QString& connectionString) {
    // The driver manager and the drivers end the text at a zero character, dropping the rest
    // of the value and every key after it in silence.
    if (connectionString.contains(QChar(0))) {
        throw Failure(QStringLiteral("The connection string holds a zero character."));
    }
    return openWithStatementLog(ConnectionString(connectionString), openRoute);
}

}  // namespace dataaccess
