#pragma once

#include "support/WindowCatalogue.h"
#include "support/WindowEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The program run as a process of its own in a temporary world: the window's environment
// (program directory, the data source "corvane", settings, data and Windows directories), a
// catalogue in the program directory naming the server and the database, the built program
// linked into the program directory (where it finds its catalogue), an instance "TEST" of the
// embedded engine with the database, and an empty directory for cards.
class ProgramWorld {
public:
    static constexpr const char* kServer = "(localdb)\\TEST";

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
        QByteArray outBytes;  // stdout as it came (runBytes only)
    };
    enum class ErrorStream { Pipe, Terminal };

    // The catalogue's one row names `server` and `database`, with the login fragment split over
    // its two columns. With the embedded engine's server, the database is made with `rows` rows.
    explicit ProgramWorld(const QString& database = QStringLiteral("sales"),
                          const QString& server = QString::fromLatin1(kServer),
                          const QString& fragmentFirst = {}, const QString& fragmentSecond = {},
                          int rows = 300);
    ProgramWorld(const ProgramWorld&) = delete;
    ProgramWorld& operator=(const ProgramWorld&) = delete;

    bool isValid() const { return valid_; }

    WindowEnvironment& environment() { return environment_; }
    WindowCatalogue& catalogue() { return catalogue_; }
    QString program() const;  // the program in the program directory
    QString instanceDirectory() const;
    QString databaseFile(const QString& database) const;
    QString cards() const;  // a directory for cards
    QString card(const QString& name) const;

    // Runs the program in the program directory (or `program`) with the arguments, in the
    // world's working directory, and waits for it.
    Run run(const QStringList& arguments, ErrorStream err = ErrorStream::Pipe) const;
    Run runProgram(const QString& program, const QStringList& arguments,
                   ErrorStream err = ErrorStream::Pipe) const;

    // Runs argv (argv[0] looked up on PATH when it has no "/") with its arguments as bytes, which
    // QProcess would take as text and so lose the bytes that are no UTF-8; in the world's working
    // directory, stderr a pipe.
    Run runBytes(const QList<QByteArray>& argv) const;

    // The names in the card directory (hidden ones and sub-directories too), sorted.
    QStringList cardDirectoryEntries() const;

private:
    WindowEnvironment environment_;
    WindowCatalogue catalogue_;
    bool valid_ = false;
};
