#pragma once

#include "far/FarPlace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// rclone as a child process: its arguments a list (no shell), its remote given through the
// environment with a configuration file of its own (empty, private), so that neither the user's
// rclone configuration nor a secret on a command line is involved.
namespace far {

class Rclone {
public:
    // Throws Failure when rclone is missing or the password cannot be handed over.
    explicit Rclone(const FarPlace& place);

    // The rclone path of `relative` under the far place's top directory.
    QString at(const QString& relative) const;

    struct Outcome {
        int exitCode = -1;
        QByteArray out;
        QString error;  // rclone's last error line, for the user
    };
    Outcome run(const QStringList& arguments, const QByteArray& input = {}) const;
    // run() that throws Failure with rclone's error, naming the far place, unless it succeeds.
    QByteArray mustRun(const QStringList& arguments) const;

private:
    FarPlace place_;
    QTemporaryDir configDirectory_;
    QStringList environment_;
};

}  // namespace far
