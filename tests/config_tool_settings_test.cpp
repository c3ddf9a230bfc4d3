// The tool's own settings file: defaults, owner-only permissions, values as written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/ToolSettings.h"
#include "platform/FileNames.h"
#include "support/ScopedEnv.h"

namespace {

// A failed stat is reported here and the zeroed struct then gives 0, which matches none of the
// modes the tests expect. The mask keeps set-ID and sticky bits too, so a stray one also breaks a
// comparison with 0600 or 0700.
mode_t permissionBits(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// Every test gets a fresh temporary directory and points both XDG variables into it, so the config
// functions work there and not in the user's own settings.
class ToolSettingsTest : public testing::Test {
protected:
    QString configHome() const { return root_.filePath("config"); }
    QString settingsFile() const { return configHome() + "/backup-disk/settings.ini"; }

    // Replaces whatever an earlier call wrote, since WriteOnly truncates. The QFile closes on
    // return, so the text is on disk before the config functions read it. A failed ASSERT leaves
    // only this helper; the calling test carries on.
    void writeSettingsFile(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(configHome() + "/backup-disk"));
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir root_;
    // Must stay below root_: members are initialised in order of declaration, and both
    // initialisers build their paths from it.
    ScopedEnv configHomeEnv_{"XDG_CONFIG_HOME", QFile::encodeName(configHome())};
    ScopedEnv dataHomeEnv_{"XDG_DATA_HOME", QFile::encodeName(root_.filePath("data"))};
};

TEST_F(ToolSettingsTest, MissingFileGivesTheDefaultsAndCreatesNothing) {
    EXPECT_EQ(config::toolSettingsPath(), settingsFile());
    EXPECT_EQ(config::cataloguePassword(), "");
    EXPECT_EQ(config::localDbRoot(), root_.filePath("data") + "/backup-disk/localdb");
    EXPECT_EQ(config::sqlServerDriver(), "FreeTDS");
    EXPECT_EQ(config::sqlServerLoginTimeout(), 15);
    EXPECT_EQ(config::localDbCompression(), config::CardCompression::On);
    // A getter that made its config or data directory while working out a default would show up in
    // this listing.
    EXPECT_TRUE(QDir(root_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ToolSettingsTest, WithoutXdgVariablesTheHomeDirectoryHoldsEverything) {
    // These override the fixture's values for this test only.
    ScopedEnv home("HOME", QFile::encodeName(root_.path()));
    ScopedEnv noConfigHome("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv noDataHome("XDG_DATA_HOME", std::nullopt);

    EXPECT_EQ(config::toolSettingsPath(), root_.path() + "/.config/backup-disk/settings.ini");
    EXPECT_EQ(config::localDbRoot(), root_.path() + "/.local/share/backup-disk/localdb");
}

TEST_F(ToolSettingsTest, WrittenValuesReadBackFromAnOwnerOnlyFile) {
    // Comma, equals sign, semicolon, quote and backslash can all carry meaning in an INI file, and
    // the Chinese characters depend on the encoding, so this fails if any is stored without care.
    const QString password = QString::fromUtf8("p,a=s;s \"w' 密码\\%");
    config::setCataloguePassword(password);
    config::setLocalDbRoot("/srv/local db");
    config::setSqlServerDriver("ODBC Driver 18 for SQL Server");
    config::setSqlServerLoginTimeout(40);
    config::setLocalDbCompression(config::CardCompression::Off);

    EXPECT_EQ(config::cataloguePassword(), password);
    EXPECT_EQ(config::localDbCompression(), config::CardCompression::Off);
    EXPECT_EQ(config::localDbRoot(), "/srv/local db");
    EXPECT_EQ(config::sqlServerDriver(), "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(config::sqlServerLoginTimeout(), 40);
    EXPECT_EQ(permissionBits(settingsFile()), mode_t{0600});
    // Only root_ existed before the setters ran, so they made both levels, and each must be closed
    // to group and others.
    EXPECT_EQ(permissionBits(configHome() + "/backup-disk"), mode_t{0700});
    EXPECT_EQ(permissionBits(configHome()), mode_t{0700});
    // Hidden files are listed too, so a temporary or lock file left beside the settings fails the
    // test.
    EXPECT_EQ(QDir(configHome() + "/backup-disk").entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.ini"});
}

TEST_F(ToolSettingsTest, AHandWrittenFileIsReadAsItStands) {
    // A key the row's text leaves out is expected at its default: an empty password, or a time-out
    // of 15.
    const struct {
        const char* what;
        QByteArray file;
        QString password;
        int timeout;
    } cases[] = {
        {"plain values", "[catalogue]\npassword=secret\n[sqlserver]\nlogin_timeout=30\n", "secret",
         30},
        {"a comma in an unquoted password", "[catalogue]\npassword=a,b\n", "a,b", 15},
        {"a quoted password", "[catalogue]\npassword=\"a, b\"\n", "a, b", 15},
        {"blanks around the time-out", "[sqlserver]\nlogin_timeout= 25 \n", "", 25},
        {"a zero time-out would wait for ever", "[sqlserver]\nlogin_timeout=0\n", "", 15},
        {"a negative time-out", "[sqlserver]\nlogin_timeout=-5\n", "", 15},
        {"a time-out that is no number", "[sqlserver]\nlogin_timeout=soon\n", "", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one path, so each read must see the file as it is now: after the first
        // row's 30, the second expects 15 again.
        writeSettingsFile(c.file);
        EXPECT_EQ(config::cataloguePassword(), c.password);
        EXPECT_EQ(config::sqlServerLoginTimeout(), c.timeout);
    }
}

// Only a clear no turns the compressed cards off, and only "always" compresses every chunk;
// anything else keeps the default. Each value written reads back.
TEST_F(ToolSettingsTest, CompressionIsOffOrAlwaysOnlyWhenSaidSo) {
    using config::CardCompression;
    // Case and surrounding blanks do not count, so " Always " equals "always", while the near miss
    // "allways" stays On.
    const struct {
        const char* value;
        CardCompression compression;
    } cases[] = {
        {"false", CardCompression::Off},
        {"False", CardCompression::Off},
        {"no", CardCompression::Off},
        {"off", CardCompression::Off},
        {" 0 ", CardCompression::Off},
        {"always", CardCompression::Always},
        {" Always ", CardCompression::Always},
        {"true", CardCompression::On},
        {"1", CardCompression::On},
        {"", CardCompression::On},
        {"nein", CardCompression::On},
        {"allways", CardCompression::On},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Starting from a QByteArray makes + join text; a literal and a const char pointer cannot
        // be added.
        writeSettingsFile(QByteArray("[localdb]\ncompress=") + c.value + "\n");
        EXPECT_EQ(config::localDbCompression(), c.compression);
    }
    // The last row left the setting On, so each value written here differs from the one before it,
    // and a setter that did nothing would fail at every step.
    for (const CardCompression written :
         {CardCompression::Always, CardCompression::Off, CardCompression::On}) {
        config::setLocalDbCompression(written);
        EXPECT_EQ(config::localDbCompression(), written);
    }
}

TEST_F(ToolSettingsTest, EmptyDriverAndRootGiveTheDefaults) {
    // Here the keys are present but empty, unlike the missing file above, and must fall back the
    // same way.
    writeSettingsFile("[localdb]\nroot=\n[sqlserver]\ndriver=\n");
    EXPECT_EQ(config::sqlServerDriver(), "FreeTDS");
    EXPECT_EQ(config::localDbRoot(), root_.filePath("data") + "/backup-disk/localdb");
}

TEST_F(ToolSettingsTest, ReadingThePasswordTightensAFileOthersCouldRead) {
    writeSettingsFile("[catalogue]\npassword=secret\n");
    // Sets the mode outright, so the starting point does not depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(settingsFile()).constData(), 0644), 0);

    // This read has to come before the mode check, as it is what narrows 0644 to 0600.
    EXPECT_EQ(config::cataloguePassword(), "secret");
    EXPECT_EQ(permissionBits(settingsFile()), mode_t{0600});
}

}  // namespace

// Directory names read back as the bytes they were, whatever they hold; forgetting one that is
// not there leaves no file behind.
TEST_F(ToolSettingsTest, DirectoriesReadBackAsTheirOwnBytes) {
    config::forgetKeptDirectory("sales");
    EXPECT_FALSE(QFile::exists(settingsFile()));

    // The first name is not valid UTF-8, the second needs a surrogate pair, and the third holds a
    // real newline and a literal \x41 that must not come back as "A".
    const QString names[] = {
        platform::fileNameText("/media/\xff\xfe"),
        QString::fromUtf8("/srv/备份😀"),
        QString::fromUtf8("/srv/a\nb\\x41, c=d;e"),
    };
    for (const QString& name : names) {
        // Escaped because a name may hold a newline or undecodable bytes.
        SCOPED_TRACE(platform::escapedName(name).toStdString());
        config::setKeptDirectory("sales", name);
        config::setScheduledDirectory(name + "/nightly");
        EXPECT_EQ(config::keptDirectory("sales"), name);
        EXPECT_EQ(config::keptDirectory("other"), "");
        EXPECT_EQ(config::scheduledDirectory(), name + "/nightly");
    }
    config::forgetKeptDirectory("sales");
    EXPECT_EQ(config::keptDirectory("sales"), "");
    // Forgetting one kept directory must leave the scheduled one, still set from the last pass of
    // the loop.
    EXPECT_NE(config::scheduledDirectory(), "");
}
