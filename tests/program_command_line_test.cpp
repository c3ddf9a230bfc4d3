// The program's command line, run as a real process: the help and the version print and end the
// program without a window or a file touched; an unknown argument ends it with the usage on
// stderr; without arguments the program still goes for its window.
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <ostream>

namespace {

struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

// Every file under `root` with a digest of its contents and its modification time.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QByteArray digest = info.lastModified().toString(Qt::ISODateWithMs).toUtf8();
        if (info.isFile()) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly)) {
                digest += QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
            }
        }
        files.insert(info.filePath(), digest);
    }
    return files;
}

class ProgramCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        // Everything the window would read or write lives under one directory the test watches;
        // the mode file is there, as the suite leaves it before it starts the tool.
        ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("config")));
        QFile mode(home_.filePath(QStringLiteral("config/sysbak_pxgl.ini")));
        ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
        mode.write("[sysbak]\r\n\xb1\xb8\xb7\xdd\xb7\xbd\xca\xbd=bf\r\n");
    }

    // Runs the program with `arguments` on a platform that does not exist: any attempt at a
    // window ends the program with Qt's platform failure instead of waiting for a user.
    Outcome run(const QStringList& arguments, const QString& locale = QStringLiteral("C.UTF-8")) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("share")));
        env.remove(QStringLiteral("WINDIR"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home_.path());
        process.start(QStringLiteral(BACKUP_DISK_EXE), arguments);
        Outcome result;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return result;
        }
        result.exitCode = process.exitCode();
        result.exitStatus = process.exitStatus();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QTemporaryDir home_;
};

struct Case {
    const char* name;
    QStringList arguments;
    int exitCode;
    // Text that must appear on stdout and on stderr; an empty text means that stream is empty.
    QString out;
    QString err;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineCase : public ProgramCommandLine, public ::testing::WithParamInterface<Case> {};

const QString kUsage = QStringLiteral("Usage: ");
const QString kVersion = QStringLiteral("backup-disk " BACKUP_DISK_VERSION "\n");

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineCase,
    ::testing::Values(
        Case{"help", {QStringLiteral("--help")}, 0, kUsage, {}},
        Case{"short help", {QStringLiteral("-h")}, 0, kUsage, {}},
        Case{"version", {QStringLiteral("--version")}, 0, kVersion, {}},
        Case{"short version", {QStringLiteral("-v")}, 0, kVersion, {}},
        Case{"unknown option",
             {QStringLiteral("--frobnicate")},
             2,
             {},
             QStringLiteral("Unknown option 'frobnicate'")},
        Case{"unknown short option",
             {QStringLiteral("-q")},
             2,
             {},
             QStringLiteral("Unknown option 'q'")},
        Case{"option with a value it does not take",
             {QStringLiteral("--version=2")},
             2,
             {},
             QStringLiteral("Unexpected value after '--version'")},
        Case{"unknown command",
             {QStringLiteral("frobnicate")},
             2,
             {},
             QStringLiteral("Unknown command 'frobnicate'")},
        Case{"nothing after the end of options",
             {QStringLiteral("--")},
             2,
             {},
             QStringLiteral("Nothing to do")},
        Case{"an option that only begins like one of Qt's",
             {QStringLiteral("-platformx"), QStringLiteral("xcb")},
             2,
             {},
             QStringLiteral("Unknown options: p, l, a, t, f, o, r, m, x.")},
        Case{"one of Qt's options without its value",
             {QStringLiteral("-style")},
             2,
             {},
             QStringLiteral("Missing value after '-style'")},
        Case{"one of Qt's options with an unknown one",
             {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--frobnicate")},
             2,
             {},
             QStringLiteral("Unknown option 'frobnicate'")},
        Case{"one of Qt's options after the end of options",
             {QStringLiteral("--"), QStringLiteral("-reverse")},
             2,
             {},
             QStringLiteral("Unknown command '-reverse'")},
        Case{"help command", {QStringLiteral("help")}, 0, kUsage, {}},
        Case{"help on a command",
             {QStringLiteral("help"), QStringLiteral("status")},
             0,
             QStringLiteral("Usage: backup-disk status [options]"),
             {}},
        Case{"help on an unknown command",
             {QStringLiteral("help"), QStringLiteral("frobnicate")},
             2,
             {},
             QStringLiteral("Unknown command 'frobnicate'")},
        Case{"help on two commands",
             {QStringLiteral("help"), QStringLiteral("backup"), QStringLiteral("list")},
             2,
             {},
             QStringLiteral("one COMMAND at most")},
        Case{"both window modes",
             {QStringLiteral("--backup"), QStringLiteral("--restore")},
             2,
             {},
             QStringLiteral("--backup, --restore or --choose, one alone")},
        Case{"the choice with a window mode",
             {QStringLiteral("--choose"), QStringLiteral("--backup")},
             2,
             {},
             QStringLiteral("--backup, --restore or --choose, one alone")},
        Case{"a window mode with a command",
             {QStringLiteral("--restore"), QStringLiteral("list")},
             2,
             {},
             QStringLiteral("--backup, --restore or --choose, one alone")},
        Case{"help among Qt's options",
             {QStringLiteral("-reverse"), QStringLiteral("--help")},
             0,
             kUsage,
             {}}),
    [](const auto& info) { return caseLabel(info.param.name); });

TEST_P(CommandLineCase, PrintsAndEndsWithoutAWindowOrAFileTouched) {
    const Case& c = GetParam();
    const auto before = snapshot(home_.path());

    const Outcome result = run(c.arguments);

    EXPECT_EQ(result.exitStatus, QProcess::NormalExit) << result.err.toStdString();
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
    const std::pair<QString, QString> streams[] = {{result.out, c.out}, {result.err, c.err}};
    for (const auto& [seen, wanted] : streams) {
        if (wanted.isEmpty()) {
            EXPECT_TRUE(seen.isEmpty()) << seen.toStdString();
        } else {
            EXPECT_TRUE(seen.contains(wanted)) << seen.toStdString();
        }
    }
    // A usage error shows the usage too, so that the user sees what the program takes.
    if (c.exitCode != 0) {
        EXPECT_TRUE(result.err.contains(kUsage)) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("--version")));
    }
    EXPECT_EQ(snapshot(home_.path()), before);
}

TEST_F(ProgramCommandLine, HelpNamesBothOptionsAndTheWindow) {
    const Outcome result = run({QStringLiteral("--help")});
    for (const char* text : {"-h, --help", "-v, --version", "opens its window"}) {
        EXPECT_TRUE(result.out.contains(QString::fromUtf8(text))) << text;
    }
}

// However the program was started (the launcher and the menu give its full path), its usage
// names it as a user types it.
TEST_F(ProgramCommandLine, UsageNamesTheProgramAsItIsTyped) {
    const QStringList commands[] = {{QStringLiteral("--help")},
                                    {QStringLiteral("--frobnicate")},
                                    {QStringLiteral("help"), QStringLiteral("backup")},
                                    {QStringLiteral("list"), QStringLiteral("--frobnicate")}};
    for (const QStringList& arguments : commands) {
        const Outcome result = run(arguments);
        const QString text = result.out + result.err;
        EXPECT_TRUE(text.contains(QStringLiteral("Usage: backup-disk "))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(BACKUP_DISK_EXE))) << text.toStdString();
    }
}

// The help is in the language of the user's locale, as the messages of the engine are.
TEST_F(ProgramCommandLine, HelpFollowsTheLocalesLanguage) {
    const struct {
        QString locale;
        QStringList present, absent;
    } cases[] = {
        {QStringLiteral("zh_CN.UTF-8"),
         {QStringLiteral("用法：backup-disk [选项]"), QStringLiteral("选项："),
          QStringLiteral("显示本帮助后退出。"), QStringLiteral("打开窗口，恢复数据库。")},
         {QStringLiteral("Usage:"), QStringLiteral("Options:")}},
        {QStringLiteral("en_US.UTF-8"),
         {QStringLiteral("Usage: backup-disk [options]"), QStringLiteral("Options:"),
          QStringLiteral("Open the window to restore the database.")},
         {QStringLiteral("用法")}},
    };
    for (const auto& c : cases) {
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("help")}}) {
            const Outcome result = run(arguments, c.locale);
            EXPECT_EQ(result.exitCode, 0);
            for (const QString& text : c.present) {
                EXPECT_TRUE(result.out.contains(text))
                    << c.locale.toStdString() << ": " << result.out.toStdString();
            }
            for (const QString& text : c.absent) {
                EXPECT_FALSE(result.out.contains(text)) << c.locale.toStdString();
            }
        }
    }
    const Outcome backupHelp =
        run({QStringLiteral("help"), QStringLiteral("backup")}, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_TRUE(backupHelp.out.contains(QStringLiteral("用法：backup-disk backup [选项]")))
        << backupHelp.out.toStdString();
    EXPECT_TRUE(backupHelp.out.contains(QStringLiteral("新备份卡的目录")));
}

// A platform that cannot be started ends the program as a failure does, with a word of why in
// the user's language, not with a crash.
void expectPlatformFailure(const Outcome& result, const QString& locale = QStringLiteral("C")) {
    EXPECT_EQ(result.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(
        locale.startsWith(u"zh") ? QStringLiteral("backup-disk：窗口无法打开：图形平台无法启动")
                                 : QStringLiteral("backup-disk: the window cannot open: no "
                                                  "graphical platform could be started")))
        << result.err.toStdString();
}

// A mode for the window alone is no command: the program goes for its window.
TEST_F(ProgramCommandLine, AWindowModeGoesForTheWindow) {
    for (const QString& mode :
         {QStringLiteral("--backup"), QStringLiteral("--restore"), QStringLiteral("--choose")}) {
        const auto before = snapshot(home_.path());
        const Outcome result = run({mode, QStringLiteral("-style"), QStringLiteral("fusion")});
        expectPlatformFailure(result);
        EXPECT_TRUE(result.err.contains(QStringLiteral("no-such-platform")))
            << result.err.toStdString();
        EXPECT_EQ(snapshot(home_.path()), before);
    }
}

TEST_F(ProgramCommandLine, WithoutArgumentsTheProgramGoesForItsWindow) {
    for (const QString& locale : {QStringLiteral("C.UTF-8"), QStringLiteral("zh_CN.UTF-8")}) {
        const Outcome result = run({}, locale);
        // The platform that does not exist is what stops it: it tried to put up the window.
        expectPlatformFailure(result, locale);
        EXPECT_TRUE(result.err.contains(QStringLiteral("no-such-platform")))
            << result.err.toStdString();
    }
}

// Qt's own options are passed on to Qt: the program goes for its window, and Qt reads them.
TEST_F(ProgramCommandLine, QtsOwnOptionsGoToTheWindow) {
    const struct {
        QStringList arguments;
        QString platform;  // the platform the program goes for
    } cases[] = {
        {{QStringLiteral("-platform"), QStringLiteral("another-platform")},
         QStringLiteral("another-platform")},
        {{QStringLiteral("--platform"), QStringLiteral("another-platform")},
         QStringLiteral("another-platform")},
        {{QStringLiteral("-style"), QStringLiteral("fusion")}, QStringLiteral("no-such-platform")},
        {{QStringLiteral("-style=fusion")}, QStringLiteral("no-such-platform")},
        {{QStringLiteral("--stylesheet"), QStringLiteral("look.qss")},
         QStringLiteral("no-such-platform")},
        {{QStringLiteral("-display"), QStringLiteral(":7"), QStringLiteral("-reverse")},
         QStringLiteral("no-such-platform")},
        {{QStringLiteral("-qwindowtitle"), QStringLiteral("--help"), QStringLiteral("-session"),
          QStringLiteral("s1")},
         QStringLiteral("no-such-platform")},
        {{QStringLiteral("-widgetcount"), QStringLiteral("-geometry"), QStringLiteral("10x10")},
         QStringLiteral("no-such-platform")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome result = run(c.arguments);
        expectPlatformFailure(result);
        EXPECT_FALSE(result.err.contains(kUsage)) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("\"") + c.platform + u'"'))
            << result.err.toStdString();
    }
}

}  // namespace
