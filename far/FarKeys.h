#pragma once

#include <QByteArray>
#include <QString>

// The key pair the far copies are sealed to. The public half (the recipient) lives in the tool's
// settings and is all a backup needs; the secret half lives in a file the user keeps elsewhere
// and is asked for only by a restore from the far place.
namespace far {

inline constexpr qsizetype kKeyBytes = 32;

struct KeyPair {
    QByteArray publicKey;  // kKeyBytes
    QByteArray secretKey;  // kKeyBytes
};

// Throws Failure when libsodium cannot start (no source of randomness).
void startSodium();

KeyPair newKeyPair();

// "backup-disk-far1:" and the public key in base64: one line for the settings file.
QString recipientText(const QByteArray& publicKey);
// The public key of a recipient text; throws Failure with a text that names the setting when it
// is not one.
QByteArray recipientKey(const QString& text);

// Writes the secret key file: created new (an existing file is never overwritten), mode 0600.
// Throws Failure with the path and the reason.
void writeSecretKeyFile(const QString& path, const KeyPair& keys);
// The key pair of a secret key file; throws Failure, naming the file, when it holds no key.
KeyPair readSecretKeyFile(const QString& path);

// A fresh key for the pieces' names and checks, and its settings form (hex).
QByteArray newPieceKey();
// Throws Failure when the text is no such key.
QByteArray pieceKeyFromText(const QString& text);

}  // namespace far
