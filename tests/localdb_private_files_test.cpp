// The files that hold a copy of a database are never more readable than the database: a new
// card takes the database's mode less the umask, a restored new database the umask alone, and
// the copy a verify checks is its owner's only and gone however the verify ends.
#include "localdb/io/ProgressHook.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/ScopedEnv.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <string>

namespace {

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(path.toUtf8().constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

struct Modes {
    const char* what;
    mode_t umask;
    mode_t database;
    mode_t card;         // a new card of the database
    mode_t newDatabase;  // the database restored where none was
};

void PrintTo(const Modes& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class LocalDbFileModes : public testing::TestWithParam<Modes> {};

TEST_P(LocalDbFileModes, NeverWiderThanTheDatabaseOrTheUmask) {
    const Modes& c = GetParam();
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 50);
    const QString database = instance.databaseFile(kSales);
    const QString card = instance.card(QStringLiteral("card"));
    const ScopedUmask mask(c.umask);
    ASSERT_EQ(::chmod(database.toUtf8().constData(), c.database), 0);

    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
    EXPECT_EQ(modeOf(card), c.card) << std::oct << "card " << modeOf(card);

    ASSERT_TRUE(QFile::remove(database));
    ASSERT_EQ(instance.run(kMaster, restoreSql(kSales, card)), std::string());
    EXPECT_EQ(modeOf(database), c.newDatabase) << std::oct << "new database " << modeOf(database);

    // A database restored over keeps its own mode, whatever the umask.
    ASSERT_EQ(::chmod(database.toUtf8().constData(), 0640), 0);
    ASSERT_EQ(instance.run(kMaster, restoreSql(kSales, card)), std::string());
    EXPECT_EQ(modeOf(database), mode_t(0640)) << std::oct << "replaced " << modeOf(database);
}

INSTANTIATE_TEST_SUITE_P(Table, LocalDbFileModes,
                         testing::Values(Modes{"umask 022, database 0644", 022, 0644, 0644, 0644},
                                         Modes{"umask 022, database 0600", 022, 0600, 0600, 0644},
                                         Modes{"umask 077, database 0644", 077, 0644, 0600, 0600},
                                         Modes{"umask 077, database 0600", 077, 0600, 0600, 0600}),
                         [](const testing::TestParamInfo<Modes>& info) {
                             return caseLabel(info.param.what);
                         });

// The files of process `pid` open under `directory`, by their links in /proc.
QStringList openFilesUnder(pid_t pid, const QString& directory) {
    QStringList links;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System)) {
        char target[4096];
        const ssize_t n =
            ::readlink(fds.filePath(entry).toUtf8().constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromUtf8(target, n).startsWith(directory + u'/')) {
            links << fds.filePath(entry);
        }
    }
    return links;
}

// A verify reads the card where it lies: while it runs it has nothing open under $TMPDIR and
// writes nothing there, for a set of either version.
class LocalDbVerifyInPlace : public testing::TestWithParam<localdb::operations::Compression> {};

TEST_P(LocalDbVerifyInPlace, MakesNoCopyAnywhere) {
    LocalDbInstance instance;
    instance.setCompression(GetParam());
    // Three chunks of a check: the verify is stopped with the first one checked.
    instance.makeDatabase(kSales, 3000, 4000);
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const ScopedEnv tmp("TMPDIR", QFile::encodeName(scratch.path()));
    const auto left = [&] {
        return QDir(scratch.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .join(u' ')
            .toStdString();
    };

    StoppedChild verify(localdb::io::progress::Point::StepChecked, 1, [&] {
        return instance.run(
            kMaster,
            QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1").arg(dbcheck::literal(card)));
    });
    ASSERT_TRUE(verify.stopped()) << "the verify never checked a chunk";
    EXPECT_EQ(openFilesUnder(verify.pid(), scratch.path()), QStringList());
    EXPECT_EQ(left(), std::string());
    verify.kill();
    EXPECT_EQ(left(), std::string());
}

INSTANTIATE_TEST_SUITE_P(Versions, LocalDbVerifyInPlace,
                         testing::Values(localdb::operations::Compression::Off,
                                         localdb::operations::Compression::On),
                         [](const testing::TestParamInfo<localdb::operations::Compression>& info) {
                             return std::string(info.param == localdb::operations::Compression::On
                                                    ? "compressed"
                                                    : "raw");
                         });

}  // namespace
