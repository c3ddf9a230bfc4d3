#pragma once

#include "common/FailureKind.h"

#include <QString>
#include <exception>

// A failure that travels up to whichever handler applies its failure policy.
// The message is the text the user will see, unchanged; the kind is what a handler that acts on
// the failure asks, as the text is in the user's language or the server's.
class Failure : public std::exception {
public:
    explicit Failure(QString message, FailureKind kind = FailureKind::Other)
        : message_(std::move(message)), utf8_(message_.toUtf8()), kind_(kind) {}

    const QString& message() const noexcept { return message_; }
    FailureKind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
    FailureKind kind_;
};

// A stop the user asked for: the handler that meets it says what was kept, not that something
// failed.
class StoppedOnRequest : public Failure {
public:
    explicit StoppedOnRequest(QString message)
        : Failure(std::move(message), FailureKind::Canceled) {}
};

// The message text of the exception being handled, as the user sees it; call only inside a
// catch block.
inline QString currentFailureText() {
    try {
        throw;
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}
