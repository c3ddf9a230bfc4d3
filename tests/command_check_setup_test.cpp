// `backup-disk check-setup` after an install: each thing the tool needs (the data source
// "corvane", the catalogue, the engine's instance the catalogue names, that the user may write
// what a backup writes) is found present, or named missing with the step that mends it; anything
// missing ends with exit code 1. The suite's mode file is information only.
#include "catalogue/CatalogueStrings.h"
#include "config/BackupRecordFile.h"
#include "support/ProgramWorld.h"
#include "support/ScopedEnv.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <utility>

namespace {

TEST(CommandCheckSetup, NamesWhatIsMissingAndHowToMendIt) {
    const struct {
        const char* what;
        std::function<void(ProgramWorld&)> breakIt;
        int exitCode;
        QStringList lines;  // each must appear
    } cases[] = {
        {"all there",
         [](ProgramWorld&) {},
         0,
         {QStringLiteral("[present] ODBC data source corvane: set up, driver: SQLite3"),
          QStringLiteral("[present] The suite's catalogue: "),
          QStringLiteral("server (localdb)\\TEST, database sales"),
          QStringLiteral("[present] The embedded engine's instance: instance TEST: "),
          QStringLiteral("[present] The mode file: "), QStringLiteral("Everything is set up.")}},
        // The suite writes it when it starts the tool: a machine without it yet lacks nothing.
        {"no mode file",
         [](ProgramWorld& world) { QFile::remove(world.environment().modeFilePath()); },
         0,
         {QStringLiteral("[note] The mode file: "), QStringLiteral("backup-disk --choose"),
          QStringLiteral("Everything is set up.")}},
        {"no catalogue",
         [](ProgramWorld&) { QFile::remove(catalogue::cataloguePath()); },
         1,
         {QStringLiteral("[missing] The suite's catalogue: "), QStringLiteral("VESKAR.mdb to "),
          QStringLiteral("[missing] The embedded engine's instance: which instance is known once"),
          QStringLiteral("2 missing")}},
        {"no instance",
         [](ProgramWorld& world) { QDir(world.instanceDirectory()).removeRecursively(); },
         1,
         {QStringLiteral("[missing] The embedded engine's instance: the directory "),
          QStringLiteral("mend: make the directory "), QStringLiteral("1 missing")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramWorld world;
        ASSERT_TRUE(world.isValid());
        world.environment().writeModeFile(QStringLiteral("bf"));
        c.breakIt(world);

        const auto run = world.run({QStringLiteral("check-setup")});

        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
        for (const QString& line : c.lines) {
            EXPECT_TRUE(run.out.contains(line)) << line.toStdString() << "\n"
                                                << run.out.toStdString();
        }
    }
}

constexpr const char* kUser = "4243";
constexpr gid_t kProgramGroup = 4242;

void run(const QStringList& command) {
    ASSERT_EQ(QProcess::execute(command.first(), command.mid(1)), 0)
        << command.join(u' ').toStdString();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A file put back as it was when the test is done with it.
struct KeptFile {
    explicit KeptFile(QString file) : path(std::move(file)), bytes(fileBytes(path)) {}
    ~KeptFile() { writeBytes(path, bytes); }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    QString path;
    QByteArray bytes;
};

QString groupText(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

// A user who is not root, and a program directory that belongs to a group of its own, as the
// package makes it: what the user may write then rests on joining that group.
TEST(CommandCheckSetup, WhatThisUserMayNotWriteIsNamedWithTheFix) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    world.environment().writeModeFile(QStringLiteral("bf"));
    const QString root = QFileInfo(world.environment().workDirectory()).path();
    const QString odbc = QFileInfo(QFile::decodeName(qgetenv("ODBCINI"))).path();
    for (const QString& tree : {root, odbc, QFile::decodeName(qgetenv("ODBCSYSINI"))}) {
        run({QStringLiteral("chmod"), QStringLiteral("-R"), QStringLiteral("a+rX"), tree});
    }
    for (const char* own : {"config", "state"}) {
        run({QStringLiteral("chown"), QStringLiteral("-R"),
             QStringLiteral("%1:%1").arg(QLatin1String(kUser)), root + u'/' + QLatin1String(own)});
    }
    // The driver manager finds a user's own data sources through the user's entry in the
    // password database, which a bare uid lacks: the system's file names "corvane" meanwhile.
    const KeptFile systemIni(QFile::decodeName(qgetenv("ODBCSYSINI")) +
                             QStringLiteral("/odbc.ini"));
    writeBytes(systemIni.path, fileBytes(QFile::decodeName(qgetenv("ODBCINI"))));
    const QString program = world.environment().programDirectory();
    run({QStringLiteral("chown"), QStringLiteral("root:%1").arg(kProgramGroup), program});
    run({QStringLiteral("chmod"), QStringLiteral("2775"), program});
    const QString fix = QStringLiteral("加入组 %1").arg(groupText(kProgramGroup));

    const struct {
        const char* what;
        const char* groups;
        std::function<void()> prepare;
        int exitCode;
        QStringList lines;  // each must appear
    } cases[] = {
        {"not in the program directory's group",
         "--clear-groups",
         [] {},
         1,
         {QStringLiteral("[缺少] 写入备份记录文件：") +
              config::backupRecordFilePath(QStringLiteral("sales")),
          fix, QStringLiteral("[具备] 写入工具设置文件："),
          QStringLiteral("[具备] 写入定时备份记录："), QStringLiteral("缺少 1 项")}},
        {"in the group",
         "--groups=4242",
         [] {},
         0,
         {QStringLiteral("[具备] 写入备份记录文件："), QStringLiteral("[提示] 定时备份的目录："),
          QStringLiteral("设置齐全。")}},
        {"the last backup's directory is another user's",
         "--groups=4242",
         [&world] {
             const QString cards = QFileInfo(world.cards()).canonicalFilePath();
             config::writeBackupRecord(
                 {QStringLiteral("sales"), QStringLiteral("/"), QStringLiteral("x"), cards});
             const QString record = config::backupRecordFilePath(QStringLiteral("sales"));
             run({QStringLiteral("chmod"), QStringLiteral("0664"), record});
             run({QStringLiteral("chown"), QStringLiteral("root:%1").arg(kProgramGroup), record});
             run({QStringLiteral("chmod"), QStringLiteral("0755"), cards});
         },
         1,
         {QStringLiteral("[具备] 写入备份记录文件："),
          QStringLiteral("[缺少] 定时备份的目录（上次备份的目录）：%1 不能由用户 uid %2 写入")
              .arg(QFileInfo(world.cards()).canonicalFilePath(), QLatin1String(kUser)),
          QStringLiteral("缺少 1 项")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();

        // The lines are checked in the Chinese the staff see.
        const auto result = world.runBytes(
            {"setpriv", QByteArray("--reuid=") + kUser, QByteArray("--regid=") + kUser, c.groups,
             "env", "LC_ALL=zh_CN.UTF-8", QFile::encodeName(world.program()), "check-setup"});

        EXPECT_EQ(result.exitCode, c.exitCode)
            << result.out.toStdString() << result.err.toStdString();
        for (const QString& line : c.lines) {
            EXPECT_TRUE(result.out.contains(line)) << line.toStdString() << "\n"
                                                   << result.out.toStdString();
        }
    }
}

// The driver manager knows the data sources of the user's and the system's odbc.ini; with
// neither naming "corvane", the step names the file and the section to write.
TEST(CommandCheckSetup, AMissingDataSourceIsNamedWithItsSection) {
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    const QString empty = world.environment().workDirectory() + QStringLiteral("/empty.ini");
    QFile(empty).open(QIODevice::WriteOnly);
    const ScopedEnv userIni("ODBCINI", empty.toUtf8());

    const auto run = world.run({QStringLiteral("check-setup")});

    EXPECT_EQ(run.exitCode, 1);
    for (const char* line :
         {"[missing] ODBC data source corvane: not set up", "[corvane]", "~/.odbc.ini"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line << "\n"
                                                               << run.out.toStdString();
    }
}

}  // namespace
