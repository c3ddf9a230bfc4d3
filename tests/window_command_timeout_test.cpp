// The command time-out each statement of the window runs under, as the ODBC driver receives it:
// the catalogue's queries at show keep 30 seconds, while the backup and the restore statement,
// which take as long as the database is big, run without one. The driver manager logs every
// call with the arguments it hands on to the driver; the server is the scripted peer.
#include "support/OdbcFixture.h"
#include "support/PeerWindowFixture.h"
#include "toolkit/Boxes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <vector>

namespace {

using toolkit::BoxAnswer;
using toolkit::Boxes;

const QString kDatabase = QStringLiteral("销售账套");  // the peer's

struct ExecutedStatement {
    QString sql;
    // The query time-out set on the statement's handle before it ran; -1 when none was set.
    long long timeout = -1;
};

// Reads the driver manager's log: each SQLExecDirect with the last SQLSetStmtAttr
// SQL_ATTR_QUERY_TIMEOUT made on the same handle before it.
std::vector<ExecutedStatement> executedStatements(const QString& traceFile) {
    QFile file(traceFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << traceFile.toStdString();
    const QString trace = QString::fromUtf8(file.readAll());
    static const QRegularExpression entry(
        QStringLiteral(
            R"(\[(SQLSetStmtAttr|SQLExecDirect)\.c\]\[\d+\]\s*Entry:\s*Statement = (\S+)\s*)"
            R"((?:Attribute = (\S+)\s*Value = (\S+)|SQL = \[(.*?)\]\[length))"),
        QRegularExpression::DotMatchesEverythingOption);
    std::map<QString, long long> timeoutOfHandle;
    std::vector<ExecutedStatement> statements;
    for (auto it = entry.globalMatch(trace); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString handle = m.captured(2);
        if (m.captured(1) == QLatin1String("SQLSetStmtAttr")) {
            if (m.captured(3) == QLatin1String("SQL_ATTR_QUERY_TIMEOUT")) {
                const QString value = m.captured(4);
                timeoutOfHandle[handle] =
                    value == QLatin1String("(nil)") ? 0 : value.mid(2).toLongLong(nullptr, 16);
            }
            continue;
        }
        const auto found = timeoutOfHandle.find(handle);
        statements.push_back({m.captured(5), found == timeoutOfHandle.end() ? -1 : found->second});
        timeoutOfHandle.erase(handle);  // a handle that comes again is a new statement
    }
    return statements;
}

struct Operation {
    const char* name;
    const char* mode;
    const char* statementStart;
};

std::ostream& operator<<(std::ostream& out, const Operation& operation) {
    return out << operation.name;
}

class WindowCommandTimeout : public PeerWindowFixture,
                             public ::testing::WithParamInterface<Operation> {
protected:
    static void SetUpTestSuite() {
        traceDirectory_ = new QTemporaryDir;
        OdbcFixture::traceCallsInto(traceFile());
    }
    static void TearDownTestSuite() {
        delete traceDirectory_;
        traceDirectory_ = nullptr;
    }
    static QString traceFile() {
        return traceDirectory_->filePath(QStringLiteral("odbc-calls.log"));
    }

    QString mode() const override { return QString::fromLatin1(GetParam().mode); }

    void beforeWindow() override {
        QFile::resize(traceFile(), 0);  // the calls of this test only
        PeerWindowFixture::beforeWindow();
    }
    // The peer answers BACKUP with its progress and completion, anything else with done.
    QString peerScenario() override { return QStringLiteral("backup-ok"); }

    static QTemporaryDir* traceDirectory_;
};

QTemporaryDir* WindowCommandTimeout::traceDirectory_ = nullptr;

TEST_P(WindowCommandTimeout, CatalogueQueriesHaveThirtySecondsAndTheOperationNone) {
    TBackup_Disk* form = window();
    ASSERT_EQ(form->Label3->caption(), kDatabase);
    if (QLatin1String(GetParam().mode) == QLatin1String("hf")) {
        chooseCard(form, 0);
    }
    Boxes::setNextAnswer(BoxAnswer::Yes);
    Boxes::setNextAnswer(BoxAnswer::Ok);
    runInEventLoop([&] { clickOn(operationButton(form)); });
    processReleases();
    ASSERT_TRUE(peer_->waitForEvent(QStringLiteral("batch")));

    int catalogueQueries = 0;
    int operations = 0;
    for (const ExecutedStatement& statement : executedStatements(traceFile())) {
        SCOPED_TRACE(statement.sql.toStdString());
        if (statement.sql.startsWith(QLatin1String("select * from path"))) {
            ++catalogueQueries;
            EXPECT_EQ(statement.timeout, 30);
        } else if (statement.sql.startsWith(QLatin1String(GetParam().statementStart))) {
            ++operations;
            EXPECT_EQ(statement.timeout, 0);
        }
    }
    EXPECT_EQ(catalogueQueries, 2);  // the rows of table path, then the server's own row
    EXPECT_EQ(operations, 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, WindowCommandTimeout,
                         ::testing::Values(Operation{"Backup", "bf", "BACKUP DATABASE"},
                                           Operation{"Restore", "hf", "RESTORE DATABASE"}));

}  // namespace
