/*
 * Turns a plain piece into its stored form and back. The stored bytes are, in order, the magic,
 * the piece's own key sealed to the recipient, the stream header, the compressed and encrypted
 * bytes, and the keyed check over all before it. Checking needs only the piece key, while opening
 * makes the same check first and then needs the secret key too. The id goes into the check and the
 * encryption and is computed again from the opened bytes, so a piece stored under another name is
 * refused. A change to the order, sizes or domain words makes pieces already stored unreadable.
 */
#include "far/SealedPiece.h"

#include "common/Failure.h"
#include "far/FarLanguage.h"
#include "far/PieceCutter.h"

#include <sodium.h>
#include <zstd.h>
#include <cstring>

namespace far {
namespace {

constexpr QByteArrayView kMagic("BDFARP1\n");
// 48 bytes that sealing adds and the 32 of the key: 80.
constexpr qsizetype kSealedKeyBytes =
    qsizetype(crypto_box_SEALBYTES) + crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr qsizetype kStreamHeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr qsizetype kCheckBytes = 32;
// What a stored piece holds besides its compressed bytes: 8 + 80 + 24 + 17 + 32 = 161, so 1000
// compressed bytes are stored as 1161.
constexpr qsizetype kFixedBytes = kMagic.size() + kSealedKeyBytes + kStreamHeaderBytes +
                                  qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES) +
                                  kCheckBytes;
// May change without harm to stored pieces: names come from the plain bytes, and decompression
// does not depend on the level.
constexpr int kZstdLevel = 3;

const unsigned char* bytesOf(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}
unsigned char* bytesOf(QByteArray& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}

Failure alteredPiece(const QByteArray& id) {
    return Failure(said("The far piece %1 does not read back as it was sent (altered or damaged); "
                        "nothing is restored from it.",
                        "异地数据块 %1 读出的内容与发送时不同（被改动或已损坏）；不用它恢复。")
                       .arg(QString::fromLatin1(id.toHex())));
}

}  // namespace

// The parts are hashed one after another with no lengths between them, so "ab" then "c" equals "a"
// then "bc". Callers must keep the boundaries fixed: no domain may begin with another domain, and
// when `more` is given, `bytes` should have a constant length, as an id has.
QByteArray keyedCheck(const QByteArray& pieceKey, QByteArrayView domain, QByteArrayView bytes,
                      QByteArrayView more) {
    QByteArray out(kCheckBytes, Qt::Uninitialized);
    crypto_generichash_state state;
    crypto_generichash_init(&state, bytesOf(pieceKey), std::size_t(pieceKey.size()),
                            std::size_t(kCheckBytes));
    crypto_generichash_update(&state, bytesOf(domain), std::size_t(domain.size()));
    crypto_generichash_update(&state, bytesOf(bytes), std::size_t(bytes.size()));
    crypto_generichash_update(&state, bytesOf(more), std::size_t(more.size()));
    crypto_generichash_final(&state, bytesOf(out), std::size_t(kCheckBytes));
    return out;
}

QByteArray pieceId(const QByteArray& pieceKey, QByteArrayView plain) {
    return keyedCheck(pieceKey, "piece-id", plain);
}

// The id must be pieceId() of these plain bytes under the same piece key, and the plain bytes no
// more than kMaxPiece; otherwise the piece is sealed without complaint but openPiece refuses it.
// The recipient is a raw public key, whose length is not tested here.
QByteArray sealPiece(const QByteArray& id, QByteArrayView plain, const QByteArray& recipient,
                     const QByteArray& pieceKey) {
    startSodium();
    QByteArray compressed(qsizetype(ZSTD_compressBound(std::size_t(plain.size()))),
                          Qt::Uninitialized);
    // The buffer has the worst-case size, so bytes that do not compress fit as well. Compressing
    // in one call also records the plain length in the frame, which openPiece relies on.
    const std::size_t length = ZSTD_compress(compressed.data(), std::size_t(compressed.size()),
                                             plain.data(), std::size_t(plain.size()), kZstdLevel);
    if (ZSTD_isError(length)) {
        throw Failure(
            said("A piece of the card could not be compressed.", "备份卡的一个数据块无法压缩。"));
    }
    compressed.truncate(qsizetype(length));

    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    // A new key each time: sealing the same piece twice gives different bytes, so stored pieces
    // are matched by id and not by content.
    crypto_secretstream_xchacha20poly1305_keygen(key);
    QByteArray stored(kFixedBytes + compressed.size(), Qt::Uninitialized);
    unsigned char* out = bytesOf(stored);
    std::memcpy(out, kMagic.data(), std::size_t(kMagic.size()));
    out += kMagic.size();
    crypto_box_seal(out, key, sizeof key, bytesOf(recipient));
    out += kSealedKeyBytes;
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(&state, out, key);
    out += kStreamHeaderBytes;
    unsigned long long written = 0;
    // The id is authenticated along with the data but not stored in it. The final tag marks this
    // single message as the whole stream.
    crypto_secretstream_xchacha20poly1305_push(
        &state, out, &written, bytesOf(compressed), std::size_t(compressed.size()), bytesOf(id),
        std::size_t(id.size()), crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    sodium_memzero(key, sizeof key);
    // `written` is the compressed length plus 17, which leaves `out` at the last 32 bytes.
    out += written;
    // Made last, as it covers every byte before it, the magic and sealed key included.
    const QByteArray check =
        keyedCheck(pieceKey, "piece-check", id,
                   QByteArrayView(stored.constData(), stored.size() - kCheckBytes));
    std::memcpy(out, check.constData(), std::size_t(kCheckBytes));
    return stored;
}

bool pieceCheckHolds(const QByteArray& id, const QByteArray& stored, const QByteArray& pieceKey) {
    // The length test keeps the subtraction below from going negative, and lets openPiece step
    // through the fixed parts without testing bounds again.
    if (stored.size() < kFixedBytes || !stored.startsWith(kMagic)) {
        return false;
    }
    const QByteArray check =
        keyedCheck(pieceKey, "piece-check", id,
                   QByteArrayView(stored.constData(), stored.size() - kCheckBytes));
    // Compares in constant time, so the time taken does not tell how many bytes matched.
    return sodium_memcmp(check.constData(), stored.constData() + stored.size() - kCheckBytes,
                         std::size_t(kCheckBytes)) == 0;
}

QByteArray openPiece(const QByteArray& id, const QByteArray& stored, const KeyPair& identity,
                     const QByteArray& pieceKey) {
    startSodium();
    // Comes before any decryption, so damage is reported as damage. A failure to open the sealed
    // key after this points to the wrong key pair, hence its different message.
    if (!pieceCheckHolds(id, stored, pieceKey)) {
        throw alteredPiece(id);
    }
    const unsigned char* in = bytesOf(stored) + kMagic.size();
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    if (crypto_box_seal_open(key, in, std::size_t(kSealedKeyBytes), bytesOf(identity.publicKey),
                             bytesOf(identity.secretKey)) != 0) {
        throw Failure(said("The secret key given is not the one the far copies are sealed to.",
                           "给出的私钥不是异地副本所用的那一把。"));
    }
    in += kSealedKeyBytes;
    crypto_secretstream_xchacha20poly1305_state state;
    // The result is kept so that the key is wiped on both ways out.
    const bool started = crypto_secretstream_xchacha20poly1305_init_pull(&state, in, key) == 0;
    sodium_memzero(key, sizeof key);
    if (!started) {
        throw alteredPiece(id);
    }
    in += kStreamHeaderBytes;
    // Still includes the 17 bytes the stream adds: 1161 stored bytes give 1017 here, and 1000 once
    // decrypted, to which the buffer is then cut.
    const qsizetype cipherBytes =
        stored.size() - kMagic.size() - kSealedKeyBytes - kStreamHeaderBytes - kCheckBytes;
    QByteArray compressed(cipherBytes, Qt::Uninitialized);
    unsigned long long length = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&state, bytesOf(compressed), &length, &tag, in,
                                                   std::size_t(cipherBytes), bytesOf(id),
                                                   std::size_t(id.size())) != 0 ||
        tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        throw alteredPiece(id);
    }
    compressed.truncate(qsizetype(length));
    const unsigned long long plainBytes =
        ZSTD_getFrameContentSize(compressed.constData(), std::size_t(compressed.size()));
    // The length comes from the frame itself, so it is bounded before memory is taken for it: at
    // most 4 MiB. Both special values are tested because they are not lengths.
    if (plainBytes == ZSTD_CONTENTSIZE_ERROR || plainBytes == ZSTD_CONTENTSIZE_UNKNOWN ||
        plainBytes > std::uint64_t(kMaxPiece)) {
        throw alteredPiece(id);
    }
    QByteArray plain(qsizetype(plainBytes), Qt::Uninitialized);
    const std::size_t got = ZSTD_decompress(plain.data(), std::size_t(plain.size()),
                                            compressed.constData(), std::size_t(compressed.size()));
    // The name is computed again from the plain bytes, which ties the result to the piece that was
    // asked for and not just to a well-formed one.
    if (ZSTD_isError(got) || got != plainBytes || pieceId(pieceKey, plain) != id) {
        throw alteredPiece(id);
    }
    return plain;
}

}  // namespace far
