#pragma once

#include <QMap>
#include <QString>

// The far place's part of the tool's settings (the [far] section of the file
// config/ToolSettings.h describes; written as privately as the rest of it).
//
// The far place, where every backup is copied too, encrypted (far/FAR_FORMAT.md): an address
// (far/place), the public half of the key pair the copies are sealed to (far/recipient), the
// key of the pieces' names and checks (far/piece_key, hex; not the secret key), and what the
// transport of that place needs besides (every other key of [far], such as password or
// key_file). Each is empty when not set.
namespace config {

QString farPlace();
void setFarPlace(const QString& address);
QString farRecipient();
void setFarRecipient(const QString& recipient);
QString farPieceKey();
void setFarPieceKey(const QString& key);
QMap<QString, QString> farTransportOptions();

}  // namespace config
