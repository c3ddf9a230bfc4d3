#pragma once

#include <QByteArray>
#include <QString>

// Code page 936 (GBK), the encoding of the settings files shared with the suite.
namespace platform {

QByteArray toCp936(const QString& text);
QString fromCp936(const QByteArray& bytes);

}  // namespace platform
