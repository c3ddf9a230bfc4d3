// scripts/check-layout, the check CI runs on the source tree, run on small trees of its own: an
// engine room includes only its own and lower rooms, rooms of one rank stay apart, and the backup
// core neither includes nor links anything of the engine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace {

using File = std::pair<const char*, const char*>;  // path below the tree's top, its text

// What one run of the check gave back. The exit code stays -1 unless the check ended by itself, so
// a crash matches neither the 0 of a passing tree nor the 1 of a refused one.
struct CheckRun {
    int exitCode = -1;
    QString output;
};

// Lays out a tree of the given files (an empty localdb/ besides) and runs the check on it.
CheckRun checkTree(const std::vector<File>& files) {
    // The tree is deleted when this object goes out of scope, so the check has to finish before
    // the function returns. The expectations here are EXPECT and not ASSERT because ASSERT returns
    // without a value, which a function returning CheckRun cannot do.
    QTemporaryDir tree;
    EXPECT_TRUE(tree.isValid());
    EXPECT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("localdb")));
    for (const auto& [path, text] : files) {
        const QString name = tree.filePath(QString::fromUtf8(path));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(name).path()));
        // Declared inside the loop, so that each file is closed, and its text flushed to disk,
        // before the check is started.
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QProcess check;
    // Standard error is merged into standard output, so one readAll sees whatever the check
    // prints, on either stream, and a stray warning cannot escape the comparisons below.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(LAYOUT_CHECK), {tree.path()});
    EXPECT_TRUE(check.waitForFinished(30000));
    const QString output = QString::fromUtf8(check.readAll());
    return {check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1, output};
}

TEST(LayoutCheck, EachBrokenRuleFailsNamingItsLineAndAKeptOnePasses) {
    const struct {
        const char* what;
        std::vector<File> files;
        // For a file lying in a folder that is no room the fault is the file's place and not one
        // of its lines, so that case gives the path alone.
        const char* offence;  // the FILE:LINE the check names; nullptr: the tree passes
    } cases[] = {
        {"own and lower rooms, the top on every room, the core on the port",
         {{"localdb/messages/ServerMessages.h", "#pragma once\n"},
          {"localdb/io/FileIo.cpp",
           "#include \"localdb/io/FileIo.h\"\n#include \"localdb/messages/ServerMessages.h\"\n"},
          {"localdb/card/Card.cpp",
           "#include \"localdb/card/NewCard.h\"\n#include \"localdb/format/ChunkFormat.h\"\n"
           "#include <localdb/io/Zstd.h>\n#include \"dataaccess/port/Connection.h\"\n"},
          {"localdb/operations/BackupOperation.cpp",
           "#include \"localdb/card/Card.h\"\n#include \"localdb/database/DatabaseLock.h\"\n"},
          {"localdb/Engine.cpp",
           "#include \"localdb/EngineConnection.h\"\n#include \"localdb/server/Statement.h\"\n"
           "#include \"localdb/operations/VerifyOperation.h\"\n"},
          {"core/CMakeLists.txt", "target_link_libraries(core PUBLIC dataaccess\n  config)\n"},
          {"core/OperationSteps.cpp",
           "#include \"dataaccess/port/Connection.h\"\n// #include \"localdb/Engine.h\" once\n"}},
         nullptr},
        {"a lower room on a higher one",
         {{"localdb/io/FileIo.cpp",
           "#include \"localdb/io/FileIo.h\"\n\n"
           "#include \"localdb/format/BackupFormat.h\"\n"}},
         "localdb/io/FileIo.cpp:3"},
        {"a room on the engine above the rooms",
         {{"localdb/operations/RestoreOperation.h",
           "#pragma once\n#include \"localdb/Engine.h\"\n"}},
         "localdb/operations/RestoreOperation.h:2"},
        {"the lowest room on the highest, in angle brackets",
         {{"localdb/messages/MessageTable.cpp", "  #  include <localdb/server/SqlTokens.h>\n"}},
         "localdb/messages/MessageTable.cpp:1"},
        {"card on database beside it",
         {{"localdb/card/SetReader.cpp", "#include \"localdb/database/WalOverlay.h\"\n"}},
         "localdb/card/SetReader.cpp:1"},
        {"database on card beside it",
         {{"localdb/database/ReplaceDatabase.cpp",
           "#include \"localdb/io/FileIo.h\"\n"
           "#include \"localdb/card/SetReader.h\"\n"}},
         "localdb/database/ReplaceDatabase.cpp:2"},
        {"server on operations beside it",
         {{"localdb/server/Statement.cpp", "#include \"localdb/operations/BackupOperation.h\"\n"}},
         "localdb/server/Statement.cpp:1"},
        {"a folder that is no room",
         {{"localdb/misc/Helper.h", "#pragma once\n"}},
         "localdb/misc/Helper.h"},
        {"an include of a folder that is no room",
         {{"localdb/Engine.cpp", "#include \"localdb/misc/Helper.h\"\n"}},
         "localdb/Engine.cpp:1"},
        {"the core on the engine's top",
         {{"core/DataAccess.cpp",
           "#include \"core/DataAccess.h\"\n#include \"localdb/Engine.h\"\n"}},
         "core/DataAccess.cpp:2"},
        {"the core on a room, from a folder of its own",
         {{"core/cards/CardHint.h", "#include \"localdb/operations/CardInspection.h\"\n"}},
         "core/cards/CardHint.h:1"},
        {"the core linking the engine",
         {{"core/CMakeLists.txt",
           "add_library(core STATIC ${sources})\n"
           "target_link_libraries(core PUBLIC dataaccess\n  localdb config)\n"}},
         "core/CMakeLists.txt:3"},
    };
    for (const auto& c : cases) {
        const CheckRun run = checkTree(c.files);
        if (c.offence == nullptr) {
            // The output goes into the failure message, since it names the rule the check believed
            // broken.
            EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.output.toStdString();
            // A passing tree must also be silent: exit code 0 with a warning printed is a failure
            // here.
            EXPECT_EQ(run.output, QString()) << c.what;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output.toStdString();
            EXPECT_TRUE(run.output.startsWith(QString::fromUtf8(c.offence) + u':'))
                << c.what << "\n"
                << run.output.toStdString();
            EXPECT_EQ(run.output.count(u'\n'), 1) << c.what << "\n" << run.output.toStdString();
        }
    }
}

}  // namespace
