#include "catalogue/CatalogueStrings.h"

#include "common/Failure.h"
#include "dataaccess/port/ConnectionString.h"
#include "platform/Paths.h"

namespace catalogue {
namespace {

// Values go in unchanged. The one exception is a value that would otherwise end its pair early
// or be read as quoted (a ";", a leading quote, blanks at its ends): that one is written between
// double quotes with inner double quotes doubled, the way the connection-string reader expects,
// so a value read from the catalogue can never add keys of its own.
QString pairValue(const QString& value) {
    const bool needsQuotes = value.contains(u';') || value.startsWith(u'"') ||
                             value.startsWith(u'\'') || value != value.trimmed();
    if (!needsQuotes) {
        return value;
    }
    QString doubled = value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

}  // namespace

QString cataloguePath() {
    return platform::joinPath(
        platform::joinPath(platform::programDirectory(), QStringLiteral("data")),
        QStringLiteral("VESKAR.mdb"));
}

QString catalogueOdbcConnectionString(const QString& password, const QString& path) {
    return QStringLiteral("Provider=MSDASQL.1;Password=") + pairValue(password) +
           QStringLiteral(
               ";Persist Security Info=True;User ID=admin;Data Source=corvane;"
               "Initial Catalog=") +
           pairValue(path);
}

QString catalogueJetConnectionString(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + pairValue(path) +
           QStringLiteral(";Persist Security Info=False");
}

QString targetConnectionString(const QString& loginFragment, const QString& database,
                               const QString& server) {
    return QStringLiteral("Provider=SQLOLEDB.1;") + loginFragment +
           QStringLiteral("Initial Catalog=") + pairValue(database) +
           QStringLiteral(";Data Source=") + pairValue(server);
}

QString masterConnectionString(const QString& loginFragment, const QString& server) {
    return QStringLiteral("Provider=SQLOLEDB.1;") + loginFragment +
           QStringLiteral("Initial Catalog=master;Data Source=") + pairValue(server);
}

QString serverRowsStatement(const QString& serverName) {
    QString literal = serverName;
    literal.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("select * from path where zjmc='") + literal + u'\'';
}

void checkLoginFragment(const QString& fragment) {
    if (!dataaccess::ConnectionString(fragment).quotesClosed()) {
        throw Failure(QStringLiteral("登录信息有误：引号没有闭合"));
    }
}

void checkTargetDatabaseName(const QString& name) {
    bool unusable = name == QLatin1String(".") || name == QLatin1String("..");
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            unusable = true;
        }
    }
    if (unusable) {
        throw Failure(QStringLiteral("数据库名称不能用作文件名：") + name);
    }
}

}  // namespace catalogue
