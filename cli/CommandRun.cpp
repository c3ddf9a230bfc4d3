/*
 * Carries one subcommand from its arguments to its exit code: it parses the options, writes
 * results to stdout and everything else to stderr, and logs the start and end. While it lives, the
 * waiter set in its constructor runs an event loop around each statement, which shows progress,
 * passes a stop signal on as a cancel and limits the wait for another program's lock. Callers pass
 * their last code through finish, so that a stop signal decides the exit code.
 */
#include "cli/CommandRun.h"

#include "cli/HelpText.h"
#include "common/Failure.h"
#include "dataaccess/StatementRun.h"
#include "platform/FileNames.h"
#include "platform/Log.h"
#include "platform/ProgressText.h"

#include <unistd.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace cli {
namespace {

constexpr int kProgressTickMilliseconds = 1000;
constexpr int kLockWatchMilliseconds = 100;

QString lockWaitText(const QString& database, int seconds) {
    return inUserLanguage(
               "The database \"%1\" is held by another program (it has locked the "
               "database); waiting for it to let go, at most %2 seconds ...",
               "数据库【%1】正被另一个程序占用（它锁住了数据库），等它放开，最多等 "
               "%2 秒……")
        .arg(database)
        .arg(seconds);
}

QString lockWaitExpiredText(const QString& database, int seconds) {
    return inUserLanguage(
               "The database \"%1\" is held by another program, which did not let "
               "go in %2 seconds; the work was not done. Close the program that uses "
               "it and try again.",
               "数据库【%1】被另一个程序占用，等了 %2 秒仍没有放开，没有做完。"
               "请关掉正在使用它的程序后再试。")
        .arg(database)
        .arg(seconds);
}

// Arguments name files by their bytes, which need not be UTF-8.
QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(platform::fileNameText(argv[i]));
    }
    return arguments;
}

// A path in a line goes out as the bytes that name its file.
void writeLine(FILE* stream, const QString& line) {
    // The counterpart of programArguments: a name that is not valid UTF-8 is to come out with the
    // bytes it came in with.
    const QByteArray bytes = platform::fileNameBytes(line) + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

// The application object keeps a reference to the argument count, so it is given the member argc_,
// which outlives this call, and not the parameter.
CommandRun::CommandRun(int argc, char** argv, const char* name, const QString& description)
    : argc_(argc),
      application_(argc_, argv),
      arguments_(programArguments(argc, argv)),
      name_(QString::fromUtf8(name)),
      progressShown_(::isatty(STDERR_FILENO) == 1) {
    QCoreApplication::setApplicationName(QStringLiteral("backup-disk"));
    parser_.setApplicationDescription(description);
    parser_.addOption(helpOption());
    elapsed_.start();
    qCInfo(platform::log::command).noquote()
        << "run:" << QCoreApplication::arguments().mid(1).join(u' ');
    // The waiter holds this, so it must not be called after the object is gone; the destructor
    // takes it away.
    dataaccess::setStatementWaiter([this](dataaccess::StatementRun& run) {
        QEventLoop loop;
        const auto stop = QObject::connect(&stopSignals_, &platform::StopSignals::stopRequested,
                                           &loop, [&run] { run.cancel(); });
        // Asked after connecting, so that a signal which came before the connection still cancels
        // the statement.
        if (stopRequested()) {
            run.cancel();
        }
        // On a terminal, the statement's progress on one line that is written over.
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        bool shown = false;
        if (progressShown_) {
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const QByteArray line =
                    progress::progressText(run.percentDone(), clock.elapsed(), run.bytesDone(),
                                           platform::userLanguage())
                        .toUtf8();
                // The carriage return goes back to the start of the line, and the escape sequence
                // clears what a longer earlier text left behind.
                std::fprintf(stderr, "\r%s\033[K", line.constData());
                std::fflush(stderr);
                shown = true;
            });
            tick.start(kProgressTickMilliseconds);
        }
        // A wait for another program's lock is said, terminal or not, and has an end.
        QTimer lockWatch;
        QElapsedTimer lockWaited;
        bool lockWaitTold = false;
        bool lockWaitExpired = false;
        // Only an unbroken wait counts towards the limit. With 30 seconds allowed, a wait of 20, a
        // release and another wait of 20 do not expire, because the release invalidates the clock.
        // lockWaitTold is not reset, so the message appears once for each statement.
        QObject::connect(&lockWatch, &QTimer::timeout, [&] {
            if (!run.waitingForLock()) {
                lockWaited.invalidate();
                return;
            }
            if (!lockWaited.isValid()) {
                lockWaited.start();
            }
            if (!lockWaitTold) {
                lockWaitTold = true;
                // Clears the progress line first, or the message would be written on to its end.
                if (shown) {
                    std::fputs("\r\033[K", stderr);
                }
                tell(lockWaitText(lockedDatabase_, lockWaitSeconds_));
            }
            if (!lockWaitExpired && lockWaited.elapsed() >= qint64(lockWaitSeconds_) * 1000) {
                lockWaitExpired = true;
                run.cancel();
            }
        });
        lockWatch.start(kLockWatchMilliseconds);
        run.waitIn(loop);
        tick.stop();
        lockWatch.stop();
        if (shown) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
        QObject::disconnect(stop);
        // Thrown here and not in the timer's handler, since exceptions must not pass through Qt's
        // event loop. If the user also asked to stop, nothing is thrown for the lock, and finish
        // reports the signal.
        if (lockWaitExpired && !stopRequested()) {
            throw Failure(lockWaitExpiredText(lockedDatabase_, lockWaitSeconds_));
        }
    });
}

void CommandRun::setLockWait(const QString& database, int seconds) const {
    lockedDatabase_ = database;
    lockWaitSeconds_ = seconds;
}

// Follows the shell's custom for a run ended by a signal: signal 2 gives 130, whatever code the
// caller passed. lastFailure_ is replaced as well.
int CommandRun::finish(int code) const {
    const int signalNumber = platform::StopSignals::received();
    if (signalNumber == 0) {
        return code;
    }
    lastFailure_ = inUserLanguage("Stopped on %1.", "收到 %1，已停止。")
                       .arg(QLatin1String(platform::StopSignals::name(signalNumber)));
    writeLine(stderr, lastFailure_);
    return 128 + signalNumber;
}

QString CommandRun::lastFailure() const {
    return lastFailure_;
}

bool CommandRun::stopRequested() {
    return platform::StopSignals::received() != 0;
}

CommandRun::~CommandRun() {
    dataaccess::setStatementWaiter({});
    qCInfo(platform::log::command).noquote()
        << "end:" << name_ << "after" << elapsed_.elapsed() << "ms";
}

std::optional<int> CommandRun::parse() {
    // The parser sees the subcommand's own arguments, after the program's name.
    QStringList arguments = arguments_;
    // "backup-disk restore x" is parsed as "backup-disk x"; otherwise the subcommand would count
    // as a positional argument.
    if (arguments.size() > 1) {
        arguments.removeAt(1);
    }
    if (!parser_.parse(arguments)) {
        return badUsage(parserErrorText(parser_));
    }
    // Help also returns a code, so a caller must stop on any value, not just on an error.
    if (parser_.isSet(QStringLiteral("help"))) {
        const QByteArray text = helpText(parser_, name_).toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        return kDone;
    }
    return std::nullopt;
}

std::optional<int> CommandRun::parseOptionsOnly() {
    if (const auto code = parse()) {
        return code;
    }
    const QStringList arguments = parser_.positionalArguments();
    if (!arguments.isEmpty()) {
        return badUsage(
            inUserLanguage("unexpected argument '%1'", "多余的参数 '%1'").arg(arguments.first()));
    }
    return std::nullopt;
}

QCommandLineOption CommandRun::addDirectoryOption(const QString& description) {
    const QCommandLineOption option({QStringLiteral("d"), QStringLiteral("dir")}, description,
                                    QStringLiteral("DIR"));
    parser_.addOption(option);
    return option;
}

std::variant<QString, int> CommandRun::givenDirectory(const QCommandLineOption& option) const {
    const QString directory = parser_.value(option);
    // An option left out and one given as an empty string have the same value; isSet tells them
    // apart, and only the second is an error.
    if (parser_.isSet(option) && directory.isEmpty()) {
        return badUsage(inUserLanguage("--dir needs a directory", "--dir 后面要给一个目录"));
    }
    return directory;
}

void CommandRun::addCardArgument(const QString& description) {
    parser_.addPositionalArgument(QStringLiteral("CARD"), description);
}

std::variant<QString, int> CommandRun::oneCard() const {
    const QStringList arguments = parser_.positionalArguments();
    if (arguments.size() != 1 || arguments.first().isEmpty()) {
        return badUsage(arguments.isEmpty()
                            ? inUserLanguage("which card? CARD is missing", "哪张备份卡？缺少 CARD")
                            : inUserLanguage("one CARD at a time", "一次只能给一张备份卡"));
    }
    return arguments.first();
}

void CommandRun::print(const QString& line) const {
    writeLine(stdout, line);
}

void CommandRun::progress(const QString& line) const {
    // Dropped when stderr is not a terminal. What the user must see in any case goes through tell
    // or failed.
    if (progressShown_) {
        writeLine(stderr, line);
    }
}

void CommandRun::tell(const QString& line) const {
    qCInfo(platform::log::command).noquote() << "told:" << line;
    writeLine(stderr, line);
}

// Returns the code so that a caller can report and end in one expression, finish(failed(text)).
int CommandRun::failed(const QString& text) const {
    qCInfo(platform::log::command).noquote() << "failed:" << text;
    lastFailure_ = text;
    writeLine(stderr, text);
    return kFailed;
}

// Shows the problem first and the full help after it. lastFailure_ stays as it was.
int CommandRun::badUsage(const QString& problem) const {
    qCInfo(platform::log::command).noquote() << "bad usage:" << problem;
    writeLine(stderr,
              QCoreApplication::applicationName() + u' ' + name_ + QStringLiteral(": ") + problem);
    std::fputs("\n", stderr);
    std::fputs(helpText(parser_, name_).toUtf8().constData(), stderr);
    return kBadUsage;
}

}  // namespace cli
