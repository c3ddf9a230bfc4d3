// `backup-disk check-setup` after an install: each thing the tool needs (the data source
// "corvane", the catalogue, the engine's instance the catalogue names, the mode file) is found
// present, or named missing with the step that mends it; anything missing ends with exit code 1.
#include "catalogue/CatalogueStrings.h"
#include "support/ProgramWorld.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <functional>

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
         {QStringLiteral("[具备] ODBC 数据源 corvane：已设置，驱动：SQLite3"),
          QStringLiteral("[具备] 账套信息文件："),
          QStringLiteral("服务器 (localdb)\\TEST，数据库 sales"),
          QStringLiteral("[具备] 本机数据库引擎的实例：实例 TEST："),
          QStringLiteral("[具备] 模式文件："), QStringLiteral("设置齐全。")}},
        {"no mode file",
         [](ProgramWorld& world) { QFile::remove(world.environment().modeFilePath()); },
         1,
         {QStringLiteral("[缺少] 模式文件："), QStringLiteral("backup-disk --backup 或 --restore"),
          QStringLiteral("缺少 1 项")}},
        {"no catalogue",
         [](ProgramWorld&) { QFile::remove(catalogue::cataloguePath()); },
         1,
         {QStringLiteral("[缺少] 账套信息文件："), QStringLiteral("VESKAR.mdb 复制到 "),
          QStringLiteral("[缺少] 本机数据库引擎的实例：要先读到账套信息"),
          QStringLiteral("缺少 2 项")}},
        {"no instance",
         [](ProgramWorld& world) { QDir(world.instanceDirectory()).removeRecursively(); },
         1,
         {QStringLiteral("[缺少] 本机数据库引擎的实例：实例 TEST 的目录 "),
          QStringLiteral("补救：建立目录 "), QStringLiteral("缺少 1 项")}},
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
    for (const char* line : {"[缺少] ODBC 数据源 corvane：没有设置", "[corvane]", "~/.odbc.ini"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line << "\n"
                                                               << run.out.toStdString();
    }
}

}  // namespace
