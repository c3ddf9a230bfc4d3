// A card whose last steps fail: the close of the card (where a network file system reports a
// write that never reached its disk) and the flush of the directory that holds a new card's
// name. The kernel fails just that one call, in a child process of its own; the statement must
// fail with the server's text, and leave the card and the database as they were. And a database
// whose first read fails (a dying disk): told as the read failure it is, with the system's text.
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace {

using dbcheck::fileBytes;
using localdb::io::progress::Point;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");
const QString kIoError =
    QStringLiteral("1117(The request could not be performed because of an I/O device error.)");

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif

// Which call of the calling process fails with EIO from now on: the close of descriptor `fd`,
// or the flush of every descriptor but `fd`. The process may not undo it: only for a child.
enum class Failing { CloseOfTheCard, FlushOfAnythingElse };

bool failFromNowOn(Failing which, int fd) {
    const bool close = which == Failing::CloseOfTheCard;
    const auto nr = std::uint32_t(close ? __NR_close : __NR_fsync);
    // How far the call on `fd`, and the one on any other descriptor, jumps: 0 onto the failure,
    // 1 past it.
    const auto jumpOfFd = std::uint8_t(close ? 0 : 1);
    const auto jumpOfOthers = std::uint8_t(close ? 1 : 0);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(fd), jumpOfFd, jumpOfOthers),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog fprog{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

// Every positioned read of the calling process fails with EIO from now on (only for a child).
bool failReadsFromNowOn() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(__NR_pread64), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog fprog{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

// The descriptor of the calling process open on the card at `path`: on the card itself, or
// on the hidden file a new card is written under (its name with a dot before it), or -1.
int descriptorOf(const QString& path) {
    const QFileInfo card(path);
    const QString directory = QFileInfo(card.absolutePath()).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System)) {
        const QFileInfo target(QFileInfo(fds.filePath(entry)).symLinkTarget());
        if (target.absolutePath() == directory &&
            (target.fileName() == card.fileName() ||
             target.fileName().startsWith(u'.' + card.fileName()))) {
            return entry.toInt();
        }
    }
    return -1;
}

struct Case {
    const char* what;
    Failing failing;
    enum class Run { BackupToANewCard, BackupOntoACard, Restore, Verify } run;
    const char* message;  // before the device and the error
    const char* statement;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class CardCloseFailure : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        instance.makeDatabase(kSales, 400);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, earlierCard)), std::string());
    }

    LocalDbInstance instance;
    const QString earlierCard = instance.card(QStringLiteral("earlier"));
};

TEST_P(CardCloseFailure, FailsTheStatementAndChangesNothing) {
    const Case& c = GetParam();
    const QString card =
        c.run == Case::Run::BackupToANewCard ? instance.card(QStringLiteral("new")) : earlierCard;
    const QByteArray cardBefore = fileBytes(card);
    const QByteArray databaseBefore = fileBytes(instance.databaseFile(kSales));
    QString sql;
    switch (c.run) {
        case Case::Run::BackupToANewCard:
        case Case::Run::BackupOntoACard:
            sql = backupSql(kSales, card);
            break;
        case Case::Run::Restore:
            sql = restoreSql(kSales, card);
            break;
        case Case::Run::Verify:
            sql = QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1").arg(dbcheck::literal(card));
            break;
    }

    const std::string result = inChildProcess([&]() -> std::string {
        auto failing = std::make_shared<bool>(false);
        localdb::io::progress::setHook([&, failing](Point point, long long) {
            if (point == Point::DeviceOpened && !*failing) {
                *failing = failFromNowOn(c.failing, descriptorOf(card));
            }
        });
        const std::string answer = instance.run(kMaster, sql);
        return *failing ? answer : "the kernel would not fail the call";
    });

    const std::string expected =
        (QString::fromUtf8(c.message) + QStringLiteral(" \"%1\" failed: ").arg(card) + kIoError +
         u'\n' + QString::fromUtf8(c.statement) + QStringLiteral(" is terminating abnormally."))
            .toStdString();
    EXPECT_EQ(result, expected);
    EXPECT_EQ(QFileInfo::exists(card), !cardBefore.isEmpty());
    EXPECT_TRUE(fileBytes(card) == cardBefore) << "the card changed";
    EXPECT_TRUE(fileBytes(instance.databaseFile(kSales)) == databaseBefore)
        << "the database changed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardCloseFailure,
    testing::Values(Case{"close of a new card", Failing::CloseOfTheCard,
                         Case::Run::BackupToANewCard, "Write on", "BACKUP DATABASE"},
                    Case{"close of a card appended to", Failing::CloseOfTheCard,
                         Case::Run::BackupOntoACard, "Write on", "BACKUP DATABASE"},
                    Case{"flush of the directory of a new card", Failing::FlushOfAnythingElse,
                         Case::Run::BackupToANewCard, "Write on", "BACKUP DATABASE"},
                    Case{"close of the card restored from", Failing::CloseOfTheCard,
                         Case::Run::Restore, "Read on", "RESTORE DATABASE"},
                    Case{"close of the card verified", Failing::CloseOfTheCard, Case::Run::Verify,
                         "Read on", "VERIFY DATABASE"}),
    [](const testing::TestParamInfo<Case>& info) { return caseLabel(info.param.what); });

TEST(DatabaseReadFailure, IsToldAsAReadFailureWithTheSystemsText) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 400);
    const QString card = instance.card(QStringLiteral("new"));
    const std::string result = inChildProcess([&]() -> std::string {
        if (!failReadsFromNowOn()) {
            return "the kernel would not fail the call";
        }
        return instance.run(kSales, backupSql(kSales, card));
    });
    EXPECT_EQ(result,
              (QStringLiteral("Read on \"%1\" failed: ").arg(instance.databaseFile(kSales)) +
               kIoError + QStringLiteral("\nBACKUP DATABASE is terminating abnormally."))
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(card));
}

}  // namespace
