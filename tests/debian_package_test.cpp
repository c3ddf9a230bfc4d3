// The Debian package as scripts/package makes it: CPack packs the build, and the package, unpacked,
// holds the program, its launcher, its menu entry, its manual page and the scheduled backup where
// the file-system hierarchy puts them, the service naming the launcher where the package puts it.
// lintian finds nothing to say about it. Installed for real (as root), it makes the program
// directory in /var/lib for the group backup-disk; removing it leaves that directory and says
// so, and purging it removes what the package made and leaves, and names, what the suite wrote.
// Files the suite kept in /opt/backup-disk under packages before move to the new place.
#include "support/UnitFile.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace {

const QString kProgramDirectory = QStringLiteral("/var/lib/backup-disk");
// Where packages before kept it; an install moves the suite's files from there.
const QString kOldProgramDirectory = QStringLiteral("/opt/backup-disk");

struct Finished {
    bool ok = false;  // ended by itself with exit code 0
    int exitCode = -1;
    QString out;  // stdout and stderr together
};

Finished runProgram(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished finished;
    const bool ended =
        process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit;
    finished.exitCode = ended ? process.exitCode() : -1;
    finished.ok = ended && finished.exitCode == 0;
    finished.out = QString::fromUtf8(process.readAll());
    if (process.error() == QProcess::FailedToStart) {
        finished.out += process.errorString();
    }
    return finished;
}

QString trace(const QString& program, const QStringList& arguments, const Finished& finished) {
    return program + u' ' + arguments.join(u' ') +
           QStringLiteral(" (exit %1)\n").arg(finished.exitCode) + finished.out;
}

class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<QTemporaryDir>();
        const QString out = work_->filePath(QStringLiteral("out"));
        packed_ =
            run(QStringLiteral(CPACK_EXE),
                {QStringLiteral("--config"), QStringLiteral(PROJECT_BUILD_DIR "/CPackConfig.cmake"),
                 QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out});
        const QStringList debs =
            QDir(out).entryList({QStringLiteral("backup-disk_*.deb")}, QDir::Files);
        if (debs.size() != 1) {
            log_ += QStringLiteral("packages made: %1\n").arg(debs.join(u' '));
            packed_ = false;
            return;
        }
        deb_ = QDir(out).filePath(debs.first());
        packed_ = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb_, root()});
    }
    static void TearDownTestSuite() { work_.reset(); }

    void SetUp() override { ASSERT_TRUE(packed_) << log_.toStdString(); }

    static bool run(const QString& program, const QStringList& arguments) {
        const Finished finished = runProgram(program, arguments);
        log_ += trace(program, arguments, finished);
        return finished.ok;
    }

    static QString root() { return work_->filePath(QStringLiteral("root")); }
    // A path the package installs, as it lies in the unpacked package.
    static QString unpacked(const QString& installedPath) { return root() + installedPath; }
    // A field of the package's control file.
    static QString controlField(const QString& field) {
        return runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb_, field})
            .out.trimmed();
    }

    static std::unique_ptr<QTemporaryDir> work_;
    static bool packed_;
    static QString deb_;
    static QString log_;
};

std::unique_ptr<QTemporaryDir> DebianPackage::work_;
bool DebianPackage::packed_ = false;
QString DebianPackage::deb_;
QString DebianPackage::log_;

TEST_F(DebianPackage, HoldsTheProgramItsLauncherMenuEntryManualAndScheduledBackupUnderTheRoot) {
    const char* const expected[] = {
        "/usr/libexec/backup-disk/backup-disk",
        "/usr/libexec/backup-disk/program-directory",
        "/usr/libexec/backup-disk/backup-disk-lease",
        "/usr/bin/backup-disk",
        "/usr/share/applications/cn.chengzhou.BackupDisk.desktop",
        "/usr/share/metainfo/cn.chengzhou.BackupDisk.metainfo.xml",
        "/usr/share/man/man1/backup-disk.1.gz",
        "/usr/share/doc/backup-disk/copyright",
        "/usr/share/doc/backup-disk/changelog.gz",
        "/usr/lib/systemd/user/backup-disk-backup.service",
        "/usr/lib/systemd/user/backup-disk-backup.timer",
        "/usr/lib/systemd/user/backup-disk-backup-failed.service",
        "/etc/xdg/autostart/cn.chengzhou.BackupDisk.notice.desktop",
    };
    for (const char* path : expected) {
        EXPECT_TRUE(QFileInfo(unpacked(QString::fromUtf8(path))).isFile()) << path;
    }
    // Nothing in /opt; the program directory is the postinst's to make, not the package's.
    EXPECT_FALSE(QFileInfo::exists(unpacked(QStringLiteral("/opt"))));
    EXPECT_FALSE(QFileInfo::exists(unpacked(QStringLiteral("/var"))));
}

// The installed program takes /var/lib/backup-disk as its program directory: the file beside it
// names it relative to the executable's place.
TEST_F(DebianPackage, TheFileBesideTheProgramNamesTheProgramDirectoryInVarLib) {
    QFile named(unpacked(QStringLiteral("/usr/libexec/backup-disk/program-directory")));
    ASSERT_TRUE(named.open(QIODevice::ReadOnly));
    const QString way = QString::fromUtf8(named.readAll()).trimmed();
    EXPECT_EQ(QDir::cleanPath(QStringLiteral("/usr/libexec/backup-disk/") + way),
              kProgramDirectory);
}

// systemd starts only an absolute path; the service's command must be the launcher at the place
// the package installs it, not a path relative to wherever the package was built.
TEST_F(DebianPackage, TheScheduledServiceStartsTheLauncherWhereThePackagePutsIt) {
    const QStringList command = QProcess::splitCommand(
        unitFileValue(unpacked(QStringLiteral("/usr/lib/systemd/user/backup-disk-backup.service")),
                      QStringLiteral("ExecStart")));
    ASSERT_FALSE(command.isEmpty());
    EXPECT_EQ(command.first(), QStringLiteral("/usr/bin/backup-disk"));
    EXPECT_TRUE(QFileInfo(unpacked(command.first())).isExecutable())
        << command.first().toStdString();
    EXPECT_EQ(command.mid(1), (QStringList{QStringLiteral("backup"), QStringLiteral("--scheduled"),
                                           QStringLiteral("--keep"), QStringLiteral("14")}));
}

TEST_F(DebianPackage, ControlFieldsNameAReachableMaintainerAndShortDescriptionLines) {
    const QString maintainer = controlField(QStringLiteral("Maintainer"));
    EXPECT_TRUE(
        maintainer.contains(QRegularExpression(QStringLiteral("<[^@<>]+@[^@<>]+\\.[a-z]+>$"))))
        << maintainer.toStdString();
    EXPECT_FALSE(maintainer.contains(QStringLiteral("localhost"))) << maintainer.toStdString();
    const QStringList description = controlField(QStringLiteral("Description")).split(u'\n');
    ASSERT_GE(description.size(), 2);
    EXPECT_FALSE(description.first().contains(QRegularExpression(
        QStringLiteral("^(backup-disk|a|an|the)\\b"), QRegularExpression::CaseInsensitiveOption)))
        << description.first().toStdString();
    for (const QString& line : description) {
        EXPECT_LE(line.size(), 80) << line.toStdString();
    }
    EXPECT_EQ(controlField(QStringLiteral("Section")), QStringLiteral("admin"));
    // setcap, for the restore's lease helper (packaging/postinst); rclone, for the far copies.
    EXPECT_EQ(controlField(QStringLiteral("Recommends")), QStringLiteral("libcap2-bin, rclone"));
    EXPECT_EQ(controlField(QStringLiteral("Priority")), QStringLiteral("optional"));
}

// The compressed manual page and changelog carry no name and no time stamp (gzip -n), so that the
// same text makes the same package, and are compressed as far as gzip goes (-9).
TEST_F(DebianPackage, CompressedDocumentsAreReproducible) {
    for (const char* path :
         {"/usr/share/man/man1/backup-disk.1.gz", "/usr/share/doc/backup-disk/changelog.gz"}) {
        SCOPED_TRACE(path);
        QFile file(unpacked(QString::fromUtf8(path)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(10);
        ASSERT_EQ(header.size(), 10);
        EXPECT_EQ(header.left(3), QByteArray("\x1f\x8b\x08", 3));  // gzip, deflate
        EXPECT_EQ(header[3] & 0x08, 0) << "the file's name is stored";
        EXPECT_EQ(header.mid(4, 4), QByteArray(4, '\0')) << "a time stamp is stored";
        EXPECT_EQ(header[8], 2) << "not compressed with -9";
    }
}

// The changelog's newest entry is the version packed: a new version needs its entry.
TEST_F(DebianPackage, TheChangelogsNewestEntryIsThePackagesVersion) {
    const Finished text =
        runProgram(QStringLiteral("gzip"),
                   {QStringLiteral("-dc"),
                    unpacked(QStringLiteral("/usr/share/doc/backup-disk/changelog.gz"))});
    ASSERT_TRUE(text.ok) << text.out.toStdString();
    const QString version = controlField(QStringLiteral("Version"));
    EXPECT_EQ(version, QStringLiteral(BACKUP_DISK_VERSION));
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("backup-disk (%1) ").arg(version)))
        << text.out.left(200).toStdString();
}

// The manual page formats without a warning, and names every command the program lists.
TEST_F(DebianPackage, TheManualPageFormatsCleanlyAndNamesEveryCommand) {
    const QString page = unpacked(QStringLiteral("/usr/share/man/man1/backup-disk.1.gz"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    QProcess man;
    man.setProcessEnvironment(environment);
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"),
                                      QStringLiteral("UTF-8"), QStringLiteral("-l"), page});
    ASSERT_TRUE(man.waitForFinished(60000));
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(man.readAllStandardError()), QString());
    const QString text = QString::fromUtf8(man.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("backup-disk - "))) << text.left(300).toStdString();

    const Finished whatis = runProgram(QStringLiteral("lexgrog"), {page});
    EXPECT_TRUE(whatis.ok) << whatis.out.toStdString();

    // The commands the program's help lists, one a line after its "Commands" heading.
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    english.remove(QStringLiteral("LANGUAGE"));
    english.remove(QStringLiteral("LANG"));
    const Finished help =
        runProgram(QStringLiteral(BACKUP_DISK_EXE), {QStringLiteral("--help")}, english);
    ASSERT_TRUE(help.ok) << help.out.toStdString();
    const qsizetype heading = help.out.indexOf(QStringLiteral("Commands"));
    ASSERT_GE(heading, 0) << help.out.toStdString();
    // The list ends at the first empty line, before the options and arguments.
    QStringList commands;
    const QRegularExpression entry(QStringLiteral("^  ([a-z][a-z-]*)  "));
    for (const QString& line : help.out.mid(heading).split(u'\n').mid(1)) {
        if (line.trimmed().isEmpty()) {
            break;
        }
        const auto match = entry.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        commands += match.captured(1);
    }
    ASSERT_FALSE(commands.isEmpty()) << help.out.toStdString();
    for (const QString& command : commands) {
        // Each command heads an entry of the page's COMMANDS section.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n {7}") +
                                                     QRegularExpression::escape(command) +
                                                     QStringLiteral("( |\\n)"))))
            << command.toStdString();
    }
}

// lintian, pedantic and with its informational tags, finds nothing: no error, warning, remark or
// hardening gap. The few tags a package made by CPack cannot avoid are overridden in the package,
// each with its reason.
TEST_F(DebianPackage, LintianFindsNothing) {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) {
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps installs it)";
    }
    const QStringList arguments = {QStringLiteral("--pedantic"), QStringLiteral("--display-info"),
                                   QStringLiteral("--display-experimental"),
                                   QStringLiteral("--no-tag-display-limit"), deb_};
    const Finished finished = runProgram(lintian, arguments);
    EXPECT_EQ(finished.exitCode, 0) << trace(lintian, arguments, finished).toStdString();
    const QRegularExpression tag(QStringLiteral("^[EWIPX]: "), QRegularExpression::MultilineOption);
    EXPECT_FALSE(finished.out.contains(tag)) << trace(lintian, arguments, finished).toStdString();
}

// ---- Installed for real -------------------------------------------------------------------------

struct FileState {
    bool exists = false;
    QString group;
    unsigned mode = 0;  // permission bits with set-group-ID
};

FileState fileState(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    const struct group* group = ::getgrgid(st.st_gid);
    return {true, group != nullptr ? QString::fromUtf8(group->gr_name) : QString::number(st.st_gid),
            unsigned(st.st_mode & 07777)};
}

bool groupExists(const char* name) {
    return ::getgrnam(name) != nullptr;
}

// What installing the package for real changes on the machine, put back as it was when the test
// ends, also when a step failed: the package, the program directory, the statoverride entry and
// the group (when it did not exist before).
class MachineChanges {
public:
    MachineChanges() : groupBefore_(groupExists("backup-disk")) {}
    ~MachineChanges() { undo(); }
    MachineChanges(const MachineChanges&) = delete;
    MachineChanges& operator=(const MachineChanges&) = delete;

    bool groupBefore() const { return groupBefore_; }

    void undo() const {
        runProgram(QStringLiteral("dpkg"),
                   {QStringLiteral("--purge"), QStringLiteral("backup-disk")});
        QDir(kProgramDirectory).removeRecursively();
        QDir(kOldProgramDirectory).removeRecursively();
        runProgram(QStringLiteral("dpkg-statoverride"),
                   {QStringLiteral("--quiet"), QStringLiteral("--remove"), kProgramDirectory});
        if (!groupBefore_ && groupExists("backup-disk")) {
            runProgram(QStringLiteral("groupdel"), {QStringLiteral("backup-disk")});
        }
    }

private:
    const bool groupBefore_;
};

// apt-get, waiting for another install under way (the package's dependencies are the tests'
// own, which scripts/install-deps installs); the output is the maintainer scripts' words among
// apt's. Each run is added to `steps`.
Finished aptGet(const QString& action, const QString& package, QString& steps) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    const QStringList arguments = {QStringLiteral("-y"),
                                   QStringLiteral("-q"),
                                   QStringLiteral("-o"),
                                   QStringLiteral("DPkg::Lock::Timeout=300"),
                                   action,
                                   package};
    const Finished finished = runProgram(QStringLiteral("apt-get"), arguments, environment);
    steps += trace(QStringLiteral("apt-get"), arguments, finished);
    return finished;
}

TEST_F(DebianPackage, InstallRemoveAndPurgeKeepTheSuitesFilesAndRemoveOnlyWhatThePackageMade) {
    enum Writes { Nothing, InProgramDirectory, InOpt };
    if (::geteuid() != 0) {
        GTEST_SKIP() << "installing the package needs root";
    }
    const Finished status = runProgram(
        QStringLiteral("dpkg-query"),
        {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("backup-disk")});
    if (status.ok && !status.out.contains(QStringLiteral("not-installed"))) {
        GTEST_SKIP() << "a backup-disk package is on this machine (" << status.out.toStdString()
                     << "); the test does not replace it";
    }
    for (const QString& directory : {kProgramDirectory, kOldProgramDirectory}) {
        if (QFileInfo::exists(directory)) {
            GTEST_SKIP() << directory.toStdString() << " exists; the test does not touch it";
        }
    }
    if (groupExists("backup-disk")) {
        GTEST_SKIP() << "the group backup-disk exists on this machine; the cases need it absent";
    }
    const MachineChanges changes;
    const QString catalogue = kProgramDirectory + QStringLiteral("/data/VESKAR.mdb");
    const QString record = kProgramDirectory + QStringLiteral("/销售.ini");
    const struct {
        const char* what;
        bool groupMadeBefore;   // an administrator made the group before the install
        bool statOverride;      // ... or gave the directory its own rights
        bool memberJoins;       // a user joined the group once it was installed
        Writes suiteWrites;     // where the suite's catalogue and a record file are
        unsigned expectedMode;  // the program directory's, once installed
        const char* expectedGroup;
        bool directoryAfterPurge;
        bool groupAfterPurge;
    } cases[] = {
        {"nothing written", false, false, false, Nothing, 02775, "backup-disk", false, false},
        {"the suite's files", false, false, false, InProgramDirectory, 02775, "backup-disk", true,
         true},
        {"the suite's files in /opt from before", false, false, false, InOpt, 02775, "backup-disk",
         true, true},
        {"the administrator's group", true, false, false, Nothing, 02775, "backup-disk", false,
         true},
        {"the administrator's rights", false, true, false, Nothing, 0750, "root", false, false},
        {"a member of the package's group", false, false, true, Nothing, 02775, "backup-disk",
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString steps;
        const auto log = [&steps] { return steps.toStdString(); };
        if (c.groupMadeBefore) {
            ASSERT_TRUE(runProgram(QStringLiteral("groupadd"),
                                   {QStringLiteral("--system"), QStringLiteral("backup-disk")})
                            .ok);
        }
        if (c.suiteWrites == InOpt) {
            ASSERT_TRUE(QDir().mkpath(kOldProgramDirectory + QStringLiteral("/data")));
            for (QString path : {catalogue, record}) {
                path.replace(kProgramDirectory, kOldProgramDirectory);
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(path.toUtf8());
            }
        }
        if (c.statOverride) {
            ASSERT_TRUE(
                runProgram(QStringLiteral("dpkg-statoverride"),
                           {QStringLiteral("--add"), QStringLiteral("root"), QStringLiteral("root"),
                            QStringLiteral("0750"), kProgramDirectory})
                    .ok);
        }

        const Finished installed = aptGet(QStringLiteral("install"), deb_, steps);
        ASSERT_TRUE(installed.ok) << log();
        const FileState directory = fileState(kProgramDirectory);
        EXPECT_TRUE(directory.exists) << log();
        EXPECT_EQ(directory.group.toStdString(), c.expectedGroup);
        EXPECT_EQ(directory.mode, c.expectedMode);
        const FileState data = fileState(kProgramDirectory + QStringLiteral("/data"));
        EXPECT_EQ(data.group, QStringLiteral("backup-disk"));
        EXPECT_EQ(data.mode, 02775u);
        const Finished version =
            runProgram(QStringLiteral("/usr/bin/backup-disk"), {QStringLiteral("--version")});
        EXPECT_EQ(version.out, QStringLiteral("backup-disk " BACKUP_DISK_VERSION "\n"));
        // The restore's lease helper has the right to lease, which the package gives it, on a
        // machine with setcap.
        if (!QStandardPaths::findExecutable(QStringLiteral("setcap"),
                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                 .isEmpty()) {
            const Finished capabilities =
                runProgram(QStringLiteral("getcap"),
                           {QStringLiteral("/usr/libexec/backup-disk/backup-disk-lease")});
            EXPECT_TRUE(capabilities.out.contains(QStringLiteral("cap_lease=ep"))) << log();
        }
        // The installed program looks for the catalogue in /var/lib/backup-disk; its log names
        // the file it tried (there is no data source on this machine to reach it through).
        const QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        environment.insert(QStringLiteral("ODBCINI"), home.filePath(QStringLiteral("odbc.ini")));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("backupdisk.statement=true"));
        const Finished listed =
            runProgram(QStringLiteral("/usr/bin/backup-disk"),
                       {QStringLiteral("list"), QStringLiteral("--dir"), home.path()}, environment);
        EXPECT_TRUE(listed.out.contains(u' ' + catalogue + u']')) << listed.out.toStdString();

        if (c.memberJoins) {
            ASSERT_TRUE(runProgram(QStringLiteral("gpasswd"),
                                   {QStringLiteral("--add"), QStringLiteral("root"),
                                    QStringLiteral("backup-disk")})
                            .ok);
        }
        if (c.suiteWrites == InProgramDirectory) {
            for (const QString& path : {catalogue, record}) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(path.toUtf8());
            }
        }
        if (c.suiteWrites == InOpt) {
            EXPECT_TRUE(installed.out.contains(
                QStringLiteral("backup-disk：管理系统的文件已从 %1 移到 %2。")
                    .arg(kOldProgramDirectory, kProgramDirectory)))
                << log();
            EXPECT_FALSE(QFileInfo::exists(kOldProgramDirectory));
        }

        const Finished removed =
            aptGet(QStringLiteral("remove"), QStringLiteral("backup-disk"), steps);
        ASSERT_TRUE(removed.ok) << log();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/bin/backup-disk")));
        EXPECT_TRUE(QFileInfo(kProgramDirectory).isDir());
        EXPECT_TRUE(
            removed.out.contains(QStringLiteral("backup-disk：保留了 ") + kProgramDirectory))
            << log();
        EXPECT_EQ(QFileInfo::exists(catalogue), c.suiteWrites != Nothing);

        const Finished purged =
            aptGet(QStringLiteral("purge"), QStringLiteral("backup-disk"), steps);
        ASSERT_TRUE(purged.ok) << log();
        EXPECT_EQ(QFileInfo::exists(kProgramDirectory), c.directoryAfterPurge) << log();
        EXPECT_EQ(groupExists("backup-disk"), c.groupAfterPurge) << log();
        const QString leftLine =
            QStringLiteral("backup-disk：%1 中还有管理系统写的 2 个文件").arg(kProgramDirectory);
        EXPECT_EQ(purged.out.contains(leftLine), c.suiteWrites != Nothing) << log();
        if (c.suiteWrites != Nothing) {
            // Each file as the suite wrote it (those from /opt hold their old path).
            for (const QString& path : {catalogue, record}) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
                QString written = path;
                if (c.suiteWrites == InOpt) {
                    written.replace(kProgramDirectory, kOldProgramDirectory);
                }
                EXPECT_EQ(file.readAll(), written.toUtf8());
            }
        }

        // The next case starts from a machine without the package, its directory or its group.
        changes.undo();
        ASSERT_FALSE(QFileInfo::exists(kProgramDirectory));
        ASSERT_FALSE(groupExists("backup-disk"));
    }
}

}  // namespace
