// The query component on a real Access file: read through the Access driver, writes refused.
#include "catalogue/CatalogueStrings.h"
#include "catalogue/Query.h"
#include "support/FailureText.h"
#include "support/OdbcFixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

using catalogue::Query;

namespace {

QByteArray digestOf(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class QueryAccessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(SHARED_DIR "/fixtures/access/DateTestDatabase.mdb"), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }

    OdbcFixture odbc;
    QString file = odbc.directory() + QStringLiteral("/VESKAR.mdb");
};

// What the Access driver says to an UPDATE: it reads SQL only.
const std::string kDriverRefusesUpdate = "Couldn't parse SQL\n";

}  // namespace

TEST_F(QueryAccessTest, TheCatalogueFileRouteReadsTheFirstRow) {
    Query query(QStringLiteral("ADOty2"));
    query.setConnectionString(catalogue::catalogueJetConnectionString(file));
    query.addSql(QStringLiteral("select * from DateTest"));
    query.open();
    EXPECT_EQ(query.fieldAsText(QStringLiteral("shorttextcol")).toStdString(), "Hello");
    EXPECT_EQ(query.fieldAsText(QStringLiteral("IDCol")).toStdString(), "1");
    EXPECT_EQ(failureOf([&] { query.fieldAsText(QStringLiteral("sjlj")); }),
              "ADOty2: Field 'sjlj' not found");
}

TEST_F(QueryAccessTest, TheDataSourceRouteOnTheAccessDriverOpensTheInitialCatalog) {
    odbc.addDataSource(QStringLiteral("corvane"), QStringLiteral("MDBTools"),
                       odbc.directory() + QStringLiteral("/elsewhere.mdb"));
    Query query(QStringLiteral("ADOty2"));
    query.setConnectionString(catalogue::catalogueOdbcConnectionString({}, file));
    query.addSql(QStringLiteral("select * from DateTest"));
    query.open();
    EXPECT_EQ(query.fieldAsText(QStringLiteral("ShortTextCol")).toStdString(), "Hello");
}

TEST_F(QueryAccessTest, AWriteFailsWithTheDriversTextAndLeavesTheFileAlone) {
    const QByteArray before = digestOf(file);
    Query query(QStringLiteral("ADOty2"));
    query.setConnectionString(catalogue::catalogueJetConnectionString(file));
    query.addSql(QStringLiteral("select * from DateTest"));
    query.open();
    query.edit();
    query.setFieldText(QStringLiteral("ShortTextCol"), QString());
    const std::string posted = failureOf([&] { query.post(); });
    EXPECT_EQ(posted, kDriverRefusesUpdate);

    query.close();
    query.clearSql();
    query.addSql(QStringLiteral("update DateTest set ShortTextCol = 'x'"));
    const std::string executed = failureOf([&] { query.execSql(); });
    EXPECT_EQ(executed, kDriverRefusesUpdate);
    EXPECT_EQ(digestOf(file), before);
}
