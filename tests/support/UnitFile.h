#pragma once

#include <QString>

// The value of the last `key=` line of a systemd unit file; empty when the file cannot be read
// or has no such line.
QString unitFileValue(const QString& unitFile, const QString& key);
