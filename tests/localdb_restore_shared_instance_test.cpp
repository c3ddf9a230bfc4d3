// An instance shared by a group: one member made the database, another restores it. The kernel
// leases a file only to its owner, so the restore has its helper, which the package gives the
// right to lease, take the lease for it; it then refuses while anyone has the database open and
// replaces it when nobody does. Without that help it cannot tell, and refuses, the database
// untouched: it never guesses.
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/DatabaseHolders.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <ostream>
#include <string>

namespace {

using dbcheck::contentDigest;

const QString kSales = QStringLiteral("sales");
constexpr unsigned kGroup = 61000;
constexpr unsigned kOwner = 61001;
constexpr unsigned kRestorer = 61002;

const std::string kInUse =
    "Exclusive access could not be obtained because the database is in use.\n"
    "RESTORE DATABASE is terminating abnormally.";
const std::string kCannotMakeSure =
    "The restore cannot make sure that nobody else has the database file '";

struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Runs `program` as the member `uid` of the instance's group.
Outcome runAs(unsigned uid, const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        QStringLiteral("setpriv"),
        QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(kGroup),
                    QStringLiteral("--groups=%1").arg(kGroup), program} +
            arguments);
    Outcome run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAll().toStdString();
    return run;
}

long long rowCount(const QString& file) {
    sqlite3* db = openDatabase(file);
    const long long n = rowCount(db);
    sqlite3_close(db);
    return n;
}

enum class Helper {
    WithTheRightToLease,  // as the package installs it where setcap is
    WithoutTheRight,      // as it is where setcap is not
    Missing,
};

struct Case {
    bool wal;
    Helper helper;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    const char* helper = info.param.helper == Helper::WithTheRightToLease ? "HelperMayLease"
                         : info.param.helper == Helper::WithoutTheRight   ? "HelperMayNotLease"
                                                                          : "NoHelper";
    return std::string(info.param.wal ? "Wal" : "RollbackJournal") + helper;
}

// The instance directory belongs to the group (2770), the database to kOwner (660), and a card
// of it with 400 rows lies beside it; the database itself then has 300. The restorer runs the
// engine from a directory of its own, the helper beside it as the case has it.
class SharedInstance : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "acting as two users of one group needs root";
        }
        instance.makeDatabase(kSales, 400, 100, GetParam().wal);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
        sqlite3* db = openDatabase(file);
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM t WHERE id > 300", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        digestBefore = contentDigest(file);

        const QString top = QFileInfo(instance.root()).path();
        for (const QString& open : {top, instance.root(), instance.cards(), bin.path()}) {
            ASSERT_EQ(::chmod(open.toUtf8().constData(), 0755), 0) << open.toStdString();
        }
        ASSERT_EQ(::chmod(card.toUtf8().constData(), 0644), 0);
        const QByteArray directory = instance.directory().toUtf8();
        ASSERT_EQ(::chown(directory.constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(directory.constData(), 02770), 0);
        for (const QString& name : QDir(instance.directory()).entryList(QDir::Files)) {
            const QByteArray path = QDir(instance.directory()).filePath(name).toUtf8();
            ASSERT_EQ(::chown(path.constData(), kOwner, kGroup), 0);
            ASSERT_EQ(::chmod(path.constData(), 0660), 0);
        }

        ASSERT_TRUE(QFile::copy(QStringLiteral(STATEMENT_RUNNER), runner));
        const QString helper = bin.filePath(QStringLiteral("backup-disk-lease"));
        if (GetParam().helper != Helper::Missing) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(LEASE_HELPER), helper));
        }
        if (GetParam().helper == Helper::WithTheRightToLease) {
            const int set = QProcess::execute(QStringLiteral("setcap"),
                                              {QStringLiteral("cap_lease+ep"), helper});
            ASSERT_EQ(set, 0) << "setcap could not give the helper the right to lease";
        }
    }

    Outcome restore() const {
        return runAs(kRestorer, runner, {instance.directory(), restoreSql(kSales, card)});
    }

    LocalDbInstance instance;
    const QString file = instance.databaseFile(kSales);
    const QString card = instance.card(QStringLiteral("card"));
    QTemporaryDir bin;
    const QString runner = bin.filePath(QStringLiteral("localdb_statement_runner"));
    QString digestBefore;
};

TEST_P(SharedInstance, RestoresOnlyWhenSureNobodyElseHasTheDatabaseOpen) {
    const bool mayLease = GetParam().helper == Helper::WithTheRightToLease;
    for (const DatabaseHolder& h : kReadingHolders) {
        SCOPED_TRACE(h.what);
        HoldingChild holder([&] {
            sqlite3* db = openDatabase(file);
            return db != nullptr && sqlite3_exec(db, h.sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        });
        ASSERT_TRUE(holder.holding());
        const Outcome refused = restore();
        EXPECT_EQ(refused.exitCode, 1);
        if (mayLease) {
            EXPECT_EQ(refused.out, kInUse);
        } else {
            EXPECT_EQ(refused.out.substr(0, kCannotMakeSure.size()), kCannotMakeSure)
                << refused.out;
        }
        holder.kill();
        EXPECT_EQ(contentDigest(file), digestBefore) << "the database changed";
        EXPECT_EQ(dbcheck::integrityCheck(file), u"ok");
    }

    const Outcome alone = restore();
    if (!mayLease) {
        EXPECT_EQ(alone.exitCode, 1);
        const std::string expected = kCannotMakeSure + file.toStdString() + "' open";
        EXPECT_EQ(alone.out.substr(0, expected.size()), expected) << alone.out;
        EXPECT_EQ(contentDigest(file), digestBefore) << "the database changed";
        return;
    }
    EXPECT_EQ(alone.exitCode, 0) << alone.out;
    EXPECT_EQ(alone.out, std::string());
    EXPECT_EQ(rowCount(file), 400);
    EXPECT_EQ(dbcheck::integrityCheck(file), u"ok");
    // The member who made the database still writes to it.
    const Outcome write = runAs(kOwner, QStringLiteral("sqlite3"),
                                {file, QStringLiteral("INSERT INTO t(payload) VALUES (x'01')")});
    EXPECT_EQ(write.exitCode, 0) << write.out;
    EXPECT_EQ(rowCount(file), 401);
}

INSTANTIATE_TEST_SUITE_P(JournalModesAndHelpers, SharedInstance,
                         testing::Values(Case{false, Helper::WithTheRightToLease},
                                         Case{true, Helper::WithTheRightToLease},
                                         Case{false, Helper::WithoutTheRight},
                                         Case{true, Helper::WithoutTheRight},
                                         Case{false, Helper::Missing}, Case{true, Helper::Missing}),
                         caseName);

}  // namespace
