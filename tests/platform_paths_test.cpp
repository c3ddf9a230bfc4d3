// Program directory, the base directories, Windows directory and the joining rule.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <optional>

#include "platform/Paths.h"
#include "support/ScopedEnv.h"

namespace {

TEST(Paths, JoinPutsExactlyOneSlashBetween) {
    const struct {
        QString directory, name, expected;
    } cases[] = {
        {"/srv/backup", "2024-05-01 1432.sales", "/srv/backup/2024-05-01 1432.sales"},
        {"/srv/backup/", "x.ini", "/srv/backup/x.ini"},
        {"/", "x.ini", "/x.ini"},
        {"/home/用户 甲", "销售.ini", "/home/用户 甲/销售.ini"},
        {"", "x.ini", "/x.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::joinPath(c.directory, c.name), c.expected) << c.directory.toStdString();
    }
}

TEST(Paths, WindowsDirectoryFollowsTheEnvironment) {
    const QString home = QDir::homePath();
    const struct {
        const char* what;
        std::optional<QByteArray> windir, configHome;
        QString expected;
    } cases[] = {
        {"WINDIR wins", "/opt/win", "/tmp/cfg", "/opt/win"},
        {"empty WINDIR counts as unset", "", "/tmp/cfg", "/tmp/cfg"},
        {"XDG_CONFIG_HOME next", std::nullopt, "/tmp/cfg", "/tmp/cfg"},
        {"relative XDG_CONFIG_HOME is ignored", std::nullopt, "cfg", home + "/.config"},
        {"home last", std::nullopt, std::nullopt, home + "/.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv windir("WINDIR", c.windir);
        ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(platform::windowsDirectory(), c.expected);
    }
}

// One rule for both base directories: the variable when it holds an absolute path, else the
// place under the home directory.
TEST(Paths, BaseDirectoriesFollowTheirVariables) {
    const QString home = QDir::homePath();
    const struct {
        const char* variable;
        QString (*directory)();
        QString underHome;
    } bases[] = {
        {"XDG_CONFIG_HOME", platform::configHome, home + "/.config"},
        {"XDG_DATA_HOME", platform::dataHome, home + "/.local/share"},
    };
    for (const auto& base : bases) {
        const struct {
            const char* what;
            std::optional<QByteArray> value;
            QString expected;
        } cases[] = {
            {"absolute value", "/tmp/base dir", "/tmp/base dir"},
            {"empty value", "", base.underHome},
            {"relative value", "base", base.underHome},
            {"unset", std::nullopt, base.underHome},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(base.variable) + ": " + c.what);
            ScopedEnv variable(base.variable, c.value);
            EXPECT_EQ(base.directory(), c.expected);
        }
    }
}

TEST(Paths, ProgramDirectoryIsTheExecutablesDirectoryUnlessOverridden) {
    const QString own = QCoreApplication::applicationDirPath() + u'/';
    EXPECT_EQ(platform::programDirectory(), own);

    platform::overrideProgramDirectory("/tmp/prog");
    EXPECT_EQ(platform::programDirectory(), "/tmp/prog/");
    platform::overrideProgramDirectory("/tmp/other/");
    EXPECT_EQ(platform::programDirectory(), "/tmp/other/");
    platform::overrideProgramDirectory(QString());
    EXPECT_EQ(platform::programDirectory(), own);
}

}  // namespace
