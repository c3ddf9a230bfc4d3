#include "catalogue/CatalogueTarget.h"

#include "catalogue/CatalogueStrings.h"
#include "config/ToolSettings.h"
#include "platform/UserLanguage.h"

namespace catalogue {

QString catalogueConnectionString() {
    return catalogueOdbcConnectionString(config::cataloguePassword(), cataloguePath());
}

CatalogueTarget readCatalogueTarget(dataaccess::Query& pathRows, dataaccess::Query& serverRows,
                                    const CatalogueSteps& steps) {
    CatalogueTarget target;
    pathRows.close();
    pathRows.clearSql();
    pathRows.addSql(QStringLiteral("select * from path"));
    pathRows.open();

    serverRows.close();
    serverRows.clearSql();

    target.serverName = pathRows.fieldAsText(QStringLiteral("zjmc"));
    serverRows.addSql(serverRowsStatement(target.serverName));
    serverRows.open();

    // One after the other: with both columns missing, the failure names the first.
    const QString first = serverRows.fieldAsText(QStringLiteral("1"));
    target.loginFragment = first + serverRows.fieldAsText(QStringLiteral("2"));
    checkLoginFragment(target.loginFragment);
    if (steps.loginFragmentRead) {
        steps.loginFragmentRead(target.loginFragment);
    }

    // The record file and every card are named after it: a name that would lead out of their
    // directory is refused here, before anything takes it.
    target.databaseName = pathRows.fieldAsText(QStringLiteral("ztmc"));
    checkTargetDatabaseName(target.databaseName);
    if (steps.databaseNameRead) {
        steps.databaseNameRead(target.databaseName);
    }
    return target;
}

CatalogueTarget readCatalogueTarget() {
    // Named as the user knows them, in the user's language (the command line reads the catalogue
    // here): a failure names the rows it could not read.
    const bool chinese = platform::userLanguage() == platform::Language::Chinese;
    dataaccess::Query pathRows(chinese ? QStringLiteral("账套信息")
                                       : QStringLiteral("the catalogue's databases"));
    dataaccess::Query serverRows(chinese ? QStringLiteral("服务器登录信息")
                                         : QStringLiteral("the catalogue's server logins"));
    const QString connection = catalogueConnectionString();
    pathRows.setConnectionString(connection);
    serverRows.setConnectionString(connection);
    return readCatalogueTarget(pathRows, serverRows);
}

QString catalogueFailurePrefix() {
    return QStringLiteral("数据库备份恢复系统连接基础数据库出错！");
}

}  // namespace catalogue
