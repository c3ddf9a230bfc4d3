/*
 * Keeps the far place itself: pieces/ holds sealed pieces named by their hex ids, copies/ holds
 * one manifest per copy, and incoming/ holds uploads not yet accepted. Sending cuts a card into
 * pieces, uploads those the far place lacks, and puts the manifest in place last; restoring goes
 * the other way and compares the rebuilt card with the sealed hash. Checking reads back a share of
 * the pieces each round and judges the copies by them. Removal deletes manifests first and then
 * the pieces no remaining manifest names. The transfers go through one rclone object and a local
 * work directory.
 */
#include "far/FarRepository.h"

#include "common/Failure.h"
#include "far/FarLanguage.h"
#include "far/PieceCutter.h"
#include "far/SealedPiece.h"
#include "platform/Paths.h"

#include <sodium.h>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace far {
namespace {

// rclone's exit code for a directory or file that is not there.
constexpr int kRcloneNotFound = 3;
constexpr qsizetype kIdHexDigits = kIdBytes * 2;

QString randomHex(int bytes) {
    startSodium();
    QByteArray random(bytes, Qt::Uninitialized);
    randombytes_buf(random.data(), std::size_t(bytes));
    return QString::fromLatin1(random.toHex());
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw Failure(QStringLiteral("Unable to write to ") + path);
    }
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("Unable to read ") + path);
    }
    return file.readAll();
}

QString workParent() {
    const QString parent = platform::joinPath(platform::stateHome(), QStringLiteral("backup-disk"));
    QDir().mkpath(parent);
    return platform::joinPath(parent, QStringLiteral("far-work-XXXXXX"));
}

}  // namespace

FarRepository::FarRepository(const FarPlace& place) : rclone_(place), work_(workParent()) {
    if (!work_.isValid()) {
        throw Failure(QStringLiteral("Unable to write to ") + workParent());
    }
}

QString FarRepository::workPath(const QString& name) const {
    return work_.filePath(name);
}

QSet<QString> FarRepository::storedPieces() {
    const Rclone::Outcome listed =
        rclone_.run({QStringLiteral("lsf"), QStringLiteral("--files-only"),
                     rclone_.at(QStringLiteral("pieces"))});
    QSet<QString> stored;
    // A far place that has not been used yet has no pieces directory, which counts as an empty
    // store and not as an error.
    if (listed.exitCode == kRcloneNotFound) {
        return stored;
    }
    if (listed.exitCode != 0) {
        rclone_.mustRun({QStringLiteral("lsf"), rclone_.at(QString())});  // says why
        throw Failure(listed.error);
    }
    for (const QByteArray& line : listed.out.split('\n')) {
        // Names of another length are not pieces. Leaving them out here also keeps removeCopies
        // from deleting foreign files, since it chooses from this set.
        if (line.size() == kIdHexDigits) {
            stored.insert(QString::fromLatin1(line));
        }
    }
    return stored;
}

SentCopy FarRepository::sendCard(const QString& cardPath, const QByteArray& recipient,
                                 const QByteArray& pieceKey, const QSet<QString>& badPieces) {
    QFile card(cardPath);
    if (!card.open(QIODevice::ReadOnly)) {
        throw Failure(said("Cannot read the card %1 to send it to the far place (%2).",
                           "无法读取备份卡 %1 以发送到异地位置（%2）。")
                          .arg(cardPath, card.errorString()));
    }
    // The directory is made before it is listed, so a far place that cannot be written to fails
    // here, before the card is cut and sealed.
    rclone_.mustRun({QStringLiteral("mkdir"), rclone_.at(QStringLiteral("pieces"))});
    const QSet<QString> stored = storedPieces();

    const QString run = randomHex(8);
    const QString up = workPath(QStringLiteral("up"));
    QDir().mkpath(up + QStringLiteral("/pieces"));
    QDir().mkpath(up + QStringLiteral("/copies"));

    CopyManifest manifest;
    manifest.created = QDateTime::currentDateTimeUtc();
    // The random tail keeps two copies made within the same second apart.
    manifest.name = manifest.created.toString(QStringLiteral("yyyy-MM-ddTHHmmssZ-")) + randomHex(4);
    SentCopy sent{manifest.name, 0, 0, {}};
    QSet<QString> staged;
    crypto_generichash_state cardHash;
    crypto_generichash_init(&cardHash, nullptr, 0, 32);
    QByteArray buffer;
    for (;;) {
        // The buffer is filled up to kMaxPiece before each cut, except at the end of the card, so
        // where a piece ends does not depend on how many bytes a single read happened to return.
        // An empty card leaves the loop at once and gives a manifest with no pieces.
        if (buffer.size() < kMaxPiece && !card.atEnd()) {
            const QByteArray more = card.read(kMaxPiece - buffer.size());
            if (more.isEmpty() && card.error() != QFile::NoError) {
                throw Failure(said("Cannot read the card %1 (%2).", "无法读取备份卡 %1（%2）。")
                                  .arg(cardPath, card.errorString()));
            }
            buffer += more;
            continue;
        }
        if (buffer.isEmpty()) {
            break;
        }
        const qsizetype length = pieceLength(buffer.constData(), buffer.size());
        // A view into the buffer, not a copy: hashing, naming and sealing have to be finished
        // before the remove at the end of the loop shifts the bytes under it.
        const QByteArrayView plain(buffer.constData(), length);
        crypto_generichash_update(&cardHash, reinterpret_cast<const unsigned char*>(plain.data()),
                                  std::size_t(length));
        const QByteArray id = pieceId(pieceKey, plain);
        const QString hex = QString::fromLatin1(id.toHex());
        // The manifest lists a piece at every place it occurs, even when it is not sent, because a
        // restore rebuilds the card by walking this list.
        manifest.pieces.append({id, length});
        sent.pieces.insert(hex);
        manifest.size += length;
        ++sent.piecesTotal;
        // A piece is sent when the far place lacks it or holds a bad one, and once per run at
        // most. For a card cut into A, B, A with B already stored and good, piecesTotal is 3 and
        // piecesSent is 1.
        if ((!stored.contains(hex) || badPieces.contains(hex)) && !staged.contains(hex)) {
            writeWhole(up + QStringLiteral("/pieces/") + hex,
                       sealPiece(id, plain, recipient, pieceKey));
            staged.insert(hex);
            ++sent.piecesSent;
        }
        buffer.remove(0, length);
    }
    // The cardName is the bare file name without its directory; a restore chooses the directory
    // itself.
    SealedFacts facts{QFileInfo(cardPath).fileName(), pieceKey, QByteArray(32, Qt::Uninitialized)};
    crypto_generichash_final(&cardHash, reinterpret_cast<unsigned char*>(facts.cardHash.data()),
                             32);
    // The manifest can be written only now, when the piece list, the size and the card's hash are
    // complete.
    writeWhole(up + QStringLiteral("/copies/") + manifest.name,
               writeManifest(manifest, facts, recipient, pieceKey));

    // Nothing counts until it has been read back whole; the manifest goes in last.
    const QString incoming = rclone_.at(QStringLiteral("incoming/") + run);
    // The upload goes to a directory of its own for this run, so an interrupted or damaged
    // transfer does not touch the pieces and manifests that existing copies rely on.
    try {
        rclone_.mustRun({QStringLiteral("copy"), up, incoming});
        // With --download rclone compares the contents themselves rather than sizes or hashes
        // reported by the server; --one-way asks only that everything sent is there.
        rclone_.mustRun({QStringLiteral("check"), QStringLiteral("--download"),
                         QStringLiteral("--one-way"), up, incoming});
        // rclone does not create empty directories on a plain copy, so with nothing staged there
        // would be no incoming pieces directory to move.
        if (!staged.isEmpty()) {
            rclone_.mustRun({QStringLiteral("move"), incoming + QStringLiteral("/pieces"),
                             rclone_.at(QStringLiteral("pieces"))});
        }
        // Until this move the new copy does not exist for copies(). A stop before it leaves at
        // worst pieces that no manifest names, and removeCopies clears those away later.
        rclone_.mustRun({QStringLiteral("moveto"),
                         incoming + QStringLiteral("/copies/") + manifest.name,
                         rclone_.at(QStringLiteral("copies/") + manifest.name)});
    } catch (...) {
        // The exit code of the cleanup is ignored, so a purge that fails does not hide the failure
        // being rethrown.
        rclone_.run({QStringLiteral("purge"), incoming});
        throw;
    }
    rclone_.run({QStringLiteral("purge"), incoming});
    // The next card sent through this object is staged under the same path, and leftovers would be
    // uploaded again with it.
    QDir(up).removeRecursively();
    return sent;
}

QList<CopyManifest> FarRepository::copies(QStringList* unreadable) {
    const QString local = workPath(QStringLiteral("copies"));
    // Emptied first, because rclone copy does not delete local files that are gone from the far
    // place. removeCopies depends on this: a manifest it has just deleted must not show up again.
    QDir(local).removeRecursively();
    const Rclone::Outcome fetched =
        rclone_.run({QStringLiteral("copy"), rclone_.at(QStringLiteral("copies")), local});
    QList<CopyManifest> manifests;
    if (fetched.exitCode == kRcloneNotFound) {
        rclone_.mustRun({QStringLiteral("lsf"), rclone_.at(QString())});  // reachable at all
        return manifests;
    }
    if (fetched.exitCode != 0) {
        // Runs the same transfer again through mustRun to get a proper error; if it succeeds this
        // time, its result is used.
        rclone_.mustRun({QStringLiteral("copy"), rclone_.at(QStringLiteral("copies")), local});
    }
    for (const QString& name : QDir(local).entryList(QDir::Files, QDir::Name)) {
        try {
            CopyManifest manifest = readManifest(readWhole(local + u'/' + name));
            // A manifest stored under a name other than its own counts as unreadable, since the
            // name is what the far state and removal go by.
            if (manifest.name != name) {
                throw Failure(name);
            }
            manifests.append(manifest);
        } catch (const Failure&) {
            // A caller that passes no list is not told about unreadable manifests; they are simply
            // missing from the result.
            if (unreadable) {
                unreadable->append(name);
            }
        }
    }
    // Callers rely on the oldest coming first. The stable sort keeps copies with equal times in
    // name order, the order in which the files were listed.
    std::stable_sort(
        manifests.begin(), manifests.end(),
        [](const CopyManifest& a, const CopyManifest& b) { return a.created < b.created; });
    return manifests;
}

QString FarRepository::restoreCard(const QString& name, const KeyPair& identity,
                                   const QString& directory) {
    // The name becomes part of a remote path, so one that could lead out of the copies directory
    // is refused before rclone sees it.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) {
        throw Failure(said("No far copy is named %1.", "没有名为 %1 的异地副本。").arg(name));
    }
    const QString local = workPath(QStringLiteral("restore"));
    QDir().mkpath(local + QStringLiteral("/pieces"));
    const Rclone::Outcome fetched =
        rclone_.run({QStringLiteral("copyto"), rclone_.at(QStringLiteral("copies/") + name),
                     local + QStringLiteral("/manifest")});
    // Handled before the general error so that a mistyped name gets a plain answer. The second
    // condition covers an rclone run that reports success without having fetched a file.
    if (fetched.exitCode == kRcloneNotFound ||
        (fetched.exitCode == 0 && !QFile::exists(local + QStringLiteral("/manifest")))) {
        throw Failure(said("No far copy is named %1.", "没有名为 %1 的异地副本。").arg(name));
    }
    if (fetched.exitCode != 0) {
        rclone_.mustRun({QStringLiteral("copyto"), rclone_.at(QStringLiteral("copies/") + name),
                         local + QStringLiteral("/manifest")});
    }
    const CopyManifest manifest = readManifest(readWhole(local + QStringLiteral("/manifest")));
    const SealedFacts facts = openManifest(manifest, identity);
    if (manifest.name != name || facts.cardName == u"." || facts.cardName == u"..") {
        throw Failure(said("The far copy %1 has no readable list of its pieces (altered or "
                           "damaged).",
                           "异地副本 %1 的数据块清单无法读取（被改动或已损坏）。")
                          .arg(name));
    }

    // A set, so that a piece the card repeats is fetched once; the loop below then reads its local
    // file as often as the manifest names it.
    QSet<QString> wanted;
    for (const PieceRef& piece : manifest.pieces) {
        wanted.insert(QString::fromLatin1(piece.id.toHex()));
    }
    QStringList list(wanted.cbegin(), wanted.cend());
    list.sort();
    writeWhole(local + QStringLiteral("/wanted"), list.join(u'\n').toLatin1() + '\n');
    rclone_.mustRun({QStringLiteral("copy"), QStringLiteral("--files-from"),
                     local + QStringLiteral("/wanted"), rclone_.at(QStringLiteral("pieces")),
                     local + QStringLiteral("/pieces")});

    const QString cardPath = platform::joinPath(directory, facts.cardName);
    // exists() follows symbolic links and is false for a dangling one, so links are tested
    // separately. The check matters because committing a QSaveFile replaces a file of that name.
    if (QFileInfo::exists(cardPath) || QFileInfo(cardPath).isSymLink()) {
        throw Failure(said("A file named as the far copy's card is already there: %1",
                           "已有与异地副本的备份卡同名的文件：%1")
                          .arg(cardPath));
    }
    // The card is written to a temporary file and takes its real name only at commit, so any
    // exception before that leaves no partial card. Without the fallback, open fails where no
    // temporary file can be made instead of writing to the card's path directly.
    QSaveFile out(cardPath);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        throw Failure(QStringLiteral("Unable to write to ") + cardPath);
    }
    crypto_generichash_state cardHash;
    crypto_generichash_init(&cardHash, nullptr, 0, 32);
    for (const PieceRef& piece : manifest.pieces) {
        const QString hex = QString::fromLatin1(piece.id.toHex());
        QFile stored(local + QStringLiteral("/pieces/") + hex);
        if (!stored.open(QIODevice::ReadOnly)) {
            out.cancelWriting();
            throw Failure(said("The far piece %1 of the copy %2 is missing; nothing is restored.",
                               "异地副本 %2 的数据块 %1 不见了；没有恢复。")
                              .arg(hex, name));
        }
        const QByteArray plain = openPiece(piece.id, stored.readAll(), identity, facts.pieceKey);
        if (plain.size() != piece.length) {
            out.cancelWriting();
            throw Failure(
                said("The far piece %1 does not read back as it was sent (altered or "
                     "damaged); nothing is restored from it.",
                     "异地数据块 %1 读出的内容与发送时不同（被改动或已损坏）；不用它恢复。")
                    .arg(hex));
        }
        crypto_generichash_update(&cardHash, reinterpret_cast<const unsigned char*>(plain.data()),
                                  std::size_t(plain.size()));
        if (out.write(plain) != plain.size()) {
            throw Failure(QStringLiteral("Unable to write to ") + cardPath);
        }
    }
    QByteArray hash(32, Qt::Uninitialized);
    crypto_generichash_final(&cardHash, reinterpret_cast<unsigned char*>(hash.data()), 32);
    // Each piece has passed its own test by now; this one covers the card as a whole, such as
    // pieces missing from the list or in the wrong order.
    if (hash != facts.cardHash) {
        out.cancelWriting();
        throw Failure(said("The far copy %1 does not give back the card that was sent; nothing "
                           "is restored.",
                           "异地副本 %1 还原出的备份卡与发送时不同；没有恢复。")
                          .arg(name));
    }
    if (!out.commit()) {
        throw Failure(QStringLiteral("Unable to write to ") + cardPath);
    }
    QDir(local).removeRecursively();
    return cardPath;
}

// Works with the piece key and needs no secret key. The results go into the caller's FarState,
// which this method changes but does not save.
CheckReport FarRepository::check(const QByteArray& pieceKey, FarState& state) {
    CheckReport report;
    const QList<CopyManifest> manifests = copies();
    const QSet<QString> stored = storedPieces();
    const QByteArray keyId = pieceKeyId(pieceKey);
    // Pieces named by manifests of another piece key cannot be tested with this one, so they are
    // kept out of the reading.
    QSet<QString> ours;
    for (const CopyManifest& manifest : manifests) {
        if (manifest.keyId == keyId) {
            for (const PieceRef& piece : manifest.pieces) {
                ours.insert(QString::fromLatin1(piece.id.toHex()));
            }
        }
    }
    QStringList all(stored.cbegin(), stored.cend());
    all.sort();
    const int share = state.checkRound % kCheckShares;
    QStringList wanted;
    // Takes every kCheckShares-th piece of the sorted list. If kCheckShares were 4, round 6 would
    // give share 2 and read the pieces at positions 2, 6, 10 and so on; the sorting keeps the
    // shares steady while the stored set does not change.
    for (qsizetype i = share; i < all.size(); i += kCheckShares) {
        if (ours.contains(all[i])) {
            wanted.append(all[i]);
        }
    }
    if (!wanted.isEmpty()) {
        const QString local = workPath(QStringLiteral("check"));
        QDir(local).removeRecursively();
        QDir().mkpath(local);
        writeWhole(workPath(QStringLiteral("check-list")), wanted.join(u'\n').toLatin1() + '\n');
        rclone_.mustRun({QStringLiteral("copy"), QStringLiteral("--files-from"),
                         workPath(QStringLiteral("check-list")),
                         rclone_.at(QStringLiteral("pieces")), local});
        for (const QString& hex : wanted) {
            QFile piece(local + u'/' + hex);
            // A piece that did not arrive cannot be opened and so counts as bad. One that reads
            // well again is taken off the bad list, and sendCard sends a bad one anew when a card
            // needs it.
            const bool good =
                piece.open(QIODevice::ReadOnly) &&
                pieceCheckHolds(QByteArray::fromHex(hex.toLatin1()), piece.readAll(), pieceKey);
            ++report.piecesRead;
            if (good) {
                state.badPieces.remove(hex);
            } else {
                state.badPieces.insert(hex);
                report.badPieces.append(hex);
            }
        }
        QDir(local).removeRecursively();
    }
    // Comes after the reading so that this round's findings count. A copy is good when its own
    // check holds, all its pieces are stored and none is on the bad list, which includes findings
    // of earlier rounds.
    for (const CopyManifest& manifest : manifests) {
        // Copies of another key are reported but get no state here, as nothing can be said about
        // them with this key.
        if (manifest.keyId != keyId) {
            report.otherKeyCopies.append(manifest.name);
            continue;
        }
        bool good = manifestCheckHolds(manifest, pieceKey);
        for (const PieceRef& piece : manifest.pieces) {
            const QString hex = QString::fromLatin1(piece.id.toHex());
            good = good && stored.contains(hex) && !state.badPieces.contains(hex);
        }
        state.copyStates.insert(manifest.name,
                                good ? QStringLiteral("good") : QStringLiteral("bad"));
        (good ? report.goodCopies : report.badCopies).append(manifest.name);
    }
    // Reached only when nothing above has thrown, so a check that was cut short reads the same
    // share again next time.
    ++state.checkRound;
    return report;
}

void FarRepository::probe() {
    const QString name = QStringLiteral("probe-") + randomHex(8);
    const QByteArray content = "backup-disk far place probe " + name.toLatin1() + '\n';
    rclone_.mustRun({QStringLiteral("mkdir"), rclone_.at(QString())});
    writeWhole(workPath(QStringLiteral("probe")), content);
    rclone_.mustRun(
        {QStringLiteral("copyto"), workPath(QStringLiteral("probe")), rclone_.at(name)});
    const QByteArray read = rclone_.mustRun({QStringLiteral("cat"), rclone_.at(name)});
    // Deleted before the comparison, so that a mismatch does not leave the test object behind.
    rclone_.mustRun({QStringLiteral("deletefile"), rclone_.at(name)});
    if (read != content) {
        throw Failure(said("The far place did not give back the test object as it was written.",
                           "异地位置读回的测试对象与写入的不同。"));
    }
}

// The manifests go before the pieces: a stop in between leaves pieces nobody needs, whereas the
// other order would leave a copy that lacks some of its pieces.
void FarRepository::removeCopies(const QStringList& names) {
    for (const QString& name : names) {
        rclone_.mustRun(
            {QStringLiteral("deletefile"), rclone_.at(QStringLiteral("copies/") + name)});
    }
    QStringList unreadable;
    const QList<CopyManifest> remaining = copies(&unreadable);
    if (!unreadable.isEmpty()) {
        return;  // the pieces such a copy needs are not known: none goes
    }
    // Counts the pieces of all remaining manifests, whichever key made them. With copy 1 naming A
    // and B and copy 2 naming B and C, removing copy 1 deletes A alone.
    QSet<QString> needed;
    for (const CopyManifest& manifest : remaining) {
        for (const PieceRef& piece : manifest.pieces) {
            needed.insert(QString::fromLatin1(piece.id.toHex()));
        }
    }
    QStringList unneeded;
    for (const QString& hex : storedPieces()) {
        if (!needed.contains(hex)) {
            unneeded.append(hex);
        }
    }
    if (unneeded.isEmpty()) {
        return;
    }
    writeWhole(workPath(QStringLiteral("unneeded")), unneeded.join(u'\n').toLatin1() + '\n');
    rclone_.mustRun({QStringLiteral("delete"), QStringLiteral("--files-from"),
                     workPath(QStringLiteral("unneeded")), rclone_.at(QStringLiteral("pieces"))});
}

}  // namespace far
