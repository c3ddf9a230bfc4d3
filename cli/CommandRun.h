#pragma once

#include "platform/StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace cli {

// Exit codes of the subcommands.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;
// backup: the new card is written and checked, but older cards of the database did not pass
// their check; status: the last scheduled run ended so.
inline constexpr int kDoneOlderCardsDamaged = 3;

// One run of a subcommand: the core application object (no display is needed), its own
// options, the stop signals, and the three ways it speaks: results on stdout, failures on stderr,
// progress on stderr only when that is a terminal (a scheduled run's log keeps only what matters).
class CommandRun {
public:
    // argv[0] is the program, argv[1] the subcommand's name.
    CommandRun(int argc, char** argv, const char* name, const QString& description);
    ~CommandRun();
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;

    QCommandLineParser& parser() { return parser_; }

    // Adds the one CARD argument a subcommand takes, described as `description`.
    void addCardArgument(const QString& description);
    // After parse(): the card given, or the exit code of the usage error when there is not
    // exactly one.
    std::variant<QString, int> oneCard() const;

    // Adds -d, --dir DIR, the directory of the cards, described as `description`.
    QCommandLineOption addDirectoryOption(const QString& description);
    // After parse(): the directory given with the option (empty when not given), or the exit
    // code of the usage error when it was given empty.
    std::variant<QString, int> givenDirectory(const QCommandLineOption& option) const;

    // Parses the options added to parser(). Returns the exit code when the run ends here:
    // 0 after --help, 2 after a usage error (printed with the usage on stderr).
    std::optional<int> parse();
    // parse() for a subcommand that takes options only: any argument is a usage error.
    std::optional<int> parseOptionsOnly();

    // The subcommand's exit code, unless a stop signal came: then that is said on stderr and
    // the code is 128 + the signal's number.
    int finish(int code) const;
    // Whether a stop signal has come.
    static bool stopRequested();

    void print(const QString& line) const;
    void progress(const QString& line) const;
    // A line on stderr, terminal or not, that is no failure: what a run waits for.
    void tell(const QString& line) const;
    // Prints the text on stderr and returns kFailed.
    int failed(const QString& text) const;
    // The text of the last failed(), or of the stop signal that came; empty when there was none.
    QString lastFailure() const;
    // Prints the problem and the usage on stderr and returns kBadUsage.
    int badUsage(const QString& problem) const;

    // A statement on `database` held up by a lock another program holds says so on stderr when
    // the wait begins, and fails once it has waited `seconds` in one go (default: 600).
    void setLockWait(const QString& database, int seconds) const;

private:
    int argc_;
    QCoreApplication application_;
    QStringList arguments_;
    // A statement under way when one comes is stopped as a cancel stops it.
    platform::StopSignals stopSignals_;
    QString name_;
    QCommandLineParser parser_;
    bool progressShown_;
    mutable QString lastFailure_;
    mutable QString lockedDatabase_;
    mutable int lockWaitSeconds_ = 600;
    QElapsedTimer elapsed_;
};

}  // namespace cli
