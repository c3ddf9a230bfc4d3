// The file a restore leaves: it belongs to whom the database belonged (a restore run by the
// administrator does not leave it to the administrator), a new one to the instance directory's
// owner and group; and a database file that is a symbolic link is refused, neither replaced
// nor written through.
#include "support/BackupStatements.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <ostream>
#include <string>

namespace {

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");
constexpr unsigned kOwner = 61001;
constexpr unsigned kGroup = 61000;

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(path.toUtf8().constData(), &st);
    return st;
}

class RestoredFile : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        instance.makeDatabase(kSales, 50, 100, GetParam());
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
    }

    std::string restore() const { return instance.run(kMaster, restoreSql(kSales, card)); }

    // Whether `uid` of the group can add a row to the database (sqlite3, as that user).
    std::string writeAs(unsigned uid) const {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(
            QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(kGroup),
             QStringLiteral("--groups=%1").arg(kGroup), QStringLiteral("sqlite3"), file,
             QStringLiteral("INSERT INTO t(payload) VALUES (x'01')")});
        const bool ended = process.waitForFinished(60000);
        const QString out = QString::fromUtf8(process.readAll());
        return ended && process.exitCode() == 0 ? std::string() : "failed: " + out.toStdString();
    }

    LocalDbInstance instance;
    const QString file = instance.databaseFile(kSales);
    const QString card = instance.card(QStringLiteral("card"));
};

std::string modeName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Wal" : "RollbackJournal";
}

TEST_P(RestoredFile, RestoredByTheAdministratorStaysTheOwners) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a restore as the administrator of another user's database needs root";
    }
    const QString top = QFileInfo(instance.root()).path();
    for (const QString& open : {top, instance.root()}) {
        ASSERT_EQ(::chmod(open.toUtf8().constData(), 0755), 0);
    }
    const QByteArray directory = instance.directory().toUtf8();
    ASSERT_EQ(::chown(directory.constData(), kOwner, kGroup), 0);
    for (const QString& name : QDir(instance.directory()).entryList(QDir::Files)) {
        ASSERT_EQ(
            ::chown(QDir(instance.directory()).filePath(name).toUtf8().constData(), kOwner, kGroup),
            0);
    }
    ASSERT_EQ(::chmod(file.toUtf8().constData(), 0640), 0);

    EXPECT_EQ(restore(), std::string());
    struct stat st = statOf(file);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(writeAs(kOwner), std::string());

    // A database restored where there was none belongs to the instance directory's owner and
    // group.
    ASSERT_EQ(::unlink(file.toUtf8().constData()), 0);
    EXPECT_EQ(restore(), std::string());
    st = statOf(file);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(writeAs(kOwner), std::string());
}

TEST_P(RestoredFile, SymbolicLinkIsRefusedAndNeitherReplacedNorWrittenThrough) {
    const QString target = instance.card(QStringLiteral("elsewhere.mdf"));
    ASSERT_TRUE(QFile::rename(file, target));
    ASSERT_EQ(::symlink(target.toUtf8().constData(), file.toUtf8().constData()), 0);
    const QByteArray before = dbcheck::fileBytes(target);
    ASSERT_FALSE(before.isEmpty());

    EXPECT_EQ(restore(), "The database file '" + file.toStdString() +
                             "' is a symbolic link. The restore will not replace it.\n"
                             "RESTORE DATABASE is terminating abnormally.");
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
    EXPECT_EQ(dbcheck::fileBytes(target), before) << "the file the link names changed";
}

INSTANTIATE_TEST_SUITE_P(JournalModes, RestoredFile, testing::Values(false, true), modeName);

}  // namespace
