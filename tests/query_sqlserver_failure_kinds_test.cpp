// A failure of the SQL Server route carries what it was, told by the server's message number or
// the driver's SQLSTATE, not by its words: a server's messages come in the server's language.
#include "catalogue/CatalogueStrings.h"
#include "common/Failure.h"
#include "dataaccess/Query.h"
#include "support/FailureText.h"
#include "support/LanguageChoice.h"
#include "support/OdbcFixture.h"
#include "support/ScopedEnv.h"
#include "support/TdsPeer.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>

namespace {

using platform::Language;

struct ServerFailure {
    const char* card;  // the card the statement names, which picks the server's answer
    int number;
    const char* text;
    FailureKind kind;
};

// The server's first error, then its "terminating abnormally" line, as the server ends a failed
// RESTORE; in English and in Chinese, as servers of either language word them.
const ServerFailure kFailures[] = {
    {"in-use-en", 3101, "Exclusive access could not be obtained because the database is in use.",
     FailureKind::InUse},
    {"in-use-zh", 3101, "数据库正在使用中，无法获得对它的独占访问。", FailureKind::InUse},
    {"damaged-page-en", 3183,
     "RESTORE detected an error on page (1:48) in database \"sales\" as read from the backup set.",
     FailureKind::DataDamaged},
    {"damaged-page-zh", 3183, "RESTORE 在从备份集中读取数据库“sales”的页 (1:48) 时检测到错误。",
     FailureKind::DataDamaged},
    {"not-a-card-en", 3241,
     "The media family on device '/srv/backup/x' is incorrectly formed. SQL Server cannot "
     "process this media family.",
     FailureKind::NotACard},
    {"not-a-card-zh", 3241,
     "设备“/srv/backup/x”上的媒体簇的格式不正确。SQL Server 无法处理此媒体簇。",
     FailureKind::NotACard},
    {"damaged-tail", 3266,
     "The backup data at the end of \"/srv/backup/x\" is incorrectly formatted.",
     FailureKind::CardDamaged},
    {"damaged-set", 3189, "Damage to the backup set was detected.", FailureKind::CardDamaged},
    {"cannot-open", 3201,
     "Cannot open backup device '/srv/backup/x'. Operating system error 5(Access is denied.).",
     FailureKind::Other},
};

QJsonObject message(int number, const QString& text) {
    return {
        {"error", QJsonObject{{"number", number}, {"state", 1}, {"class", 16}, {"text", text}}}};
}

// One rule for each failure, picked by the card's name; a statement naming "slow" gets no answer
// for longer than its time-out.
QByteArray scenario() {
    QJsonArray rules;
    for (const ServerFailure& f : kFailures) {
        rules.append(QJsonObject{
            {"name", f.card},
            {"match", QStringLiteral("(?is)^\\s*RESTORE\\b.*'%1'").arg(f.card)},
            {"response",
             QJsonArray{
                 message(f.number, QString::fromUtf8(f.text)),
                 message(3013, QStringLiteral("RESTORE DATABASE is terminating abnormally.")),
                 QJsonObject{{"done", QJsonObject{{"error", true}}}}}}});
    }
    rules.append(QJsonObject{{"name", "slow"},
                             {"match", "(?is)^\\s*RESTORE\\b.*'slow'"},
                             {"response", QJsonArray{QJsonObject{{"delay_ms", 5000}},
                                                     QJsonObject{{"done", QJsonObject{}}}}}});
    return QJsonDocument(QJsonObject{{"name", "failure-kinds"},
                                     {"rules", rules},
                                     {"default", QJsonArray{QJsonObject{{"done", QJsonObject{}}}}}})
        .toJson();
}

class SqlServerFailureKinds : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsHome.isValid());
        QFile file(settingsHome.filePath(QStringLiteral("failure-kinds.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario());
    }

    // The failure of RESTORE DATABASE from `card`, on the master connection.
    std::optional<Failure> restoreFailure(const TdsPeer& peer, const QString& card,
                                          int timeoutSeconds = 0) {
        dataaccess::Query query(QStringLiteral("ADOQuery1"));
        query.setConnectionString(catalogue::masterConnectionString(
            QStringLiteral("User ID=sa;Password=secret;"), peer.dataSource()));
        query.setCommandTimeout(timeoutSeconds);
        query.addSql(QStringLiteral("RESTORE DATABASE [sales] FROM DISK = N'%1'").arg(card));
        return caughtFailure([&] { query.execSql(); });
    }

    OdbcFixture odbc;
    QTemporaryDir settingsHome;
    ScopedEnv settings{"XDG_CONFIG_HOME", settingsHome.path().toUtf8()};
};

TEST_F(SqlServerFailureKinds, TheServersMessageNumberTellsTheKindWhateverTheLanguages) {
    TdsPeer peer(settingsHome.filePath(QStringLiteral("failure-kinds.json")));
    ASSERT_TRUE(peer.isListening());
    for (const Language user : {Language::English, Language::Chinese}) {
        const LanguageChoice choice(user);
        for (const ServerFailure& f : kFailures) {
            SCOPED_TRACE(f.card);
            const std::optional<Failure> failure = restoreFailure(peer, QString::fromUtf8(f.card));
            ASSERT_TRUE(failure);
            // The words stay the server's.
            EXPECT_EQ(failure->message().toStdString(),
                      std::string("[FreeTDS][SQL Server]") + f.text +
                          "\n[FreeTDS][SQL Server]RESTORE DATABASE is terminating abnormally.");
            EXPECT_EQ(failure->kind(), f.kind);
        }
    }
}

TEST_F(SqlServerFailureKinds, AStatementPastItsTimeOutIsATimeOut) {
    TdsPeer peer(settingsHome.filePath(QStringLiteral("failure-kinds.json")));
    ASSERT_TRUE(peer.isListening());
    const std::optional<Failure> failure = restoreFailure(peer, QStringLiteral("slow"), 1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::TimedOut) << failure->message().toStdString();
}

}  // namespace
