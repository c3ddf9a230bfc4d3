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
         {QStringLiteral("[present] ODBC data source corvane: set up, driver: SQLite3"),
          QStringLiteral("[present] The suite's catalogue: "),
          QStringLiteral("server (localdb)\\TEST, database sales"),
          QStringLiteral("[present] The embedded engine's instance: instance TEST: "),
          QStringLiteral("[present] The mode file: "), QStringLiteral("Everything is set up.")}},
        {"no mode file",
         [](ProgramWorld& world) { QFile::remove(world.environment().modeFilePath()); },
         1,
         {QStringLiteral("[missing] The mode file: "), QStringLiteral("backup-disk --choose"),
          QStringLiteral("1 missing")}},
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
