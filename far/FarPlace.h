#pragma once

#include <QMap>
#include <QString>

// Where the far copies go, from the address in the settings: a plain directory (an absolute path
// or file:///path), sftp://user@host:port/path, smb://host/share/path, webdav://host/path (https;
// webdav+http:// for plain http) or s3://bucket/path. The transport is rclone, configured through
// its environment for a remote named "far": no secret is on a command line.
namespace far {

struct FarPlace {
    QString address;  // as the user gave it, without any password
    QString root;     // the rclone path of the far place's top directory
    // RCLONE_CONFIG_FAR_* for the remote "far"; empty for a plain directory.
    QMap<QString, QString> environment;
    // A password to give the remote as rclone wants it (obscured), without putting it anywhere
    // a process list shows.
    QString password;
};

// The place of `address`, with `options` (the [far] settings besides place and recipient: each
// given to rclone as the remote's option of that name, "password" as its password). Throws
// Failure with a line that names the address when it is malformed.
FarPlace parseFarPlace(const QString& address, const QMap<QString, QString>& options);

}  // namespace far
