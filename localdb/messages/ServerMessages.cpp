/*
 * Builds the texts a statement reports, mostly by picking a table entry in the user's language and
 * filling its place holders. A failure's text travels inside a Failure: reportingTermination()
 * runs the statement's work and rethrows what it catches with the closing line that terminating()
 * adds. Time-outs and cancels are told apart by comparing whole texts, so code that throws them
 * must take the wording from queryTimeout() and operationCanceled(). The lines for a success come
 * from processed(), which works out the speed in integers.
 */
#include "localdb/messages/ServerMessages.h"

#include "common/Failure.h"
#include "localdb/messages/MessageTable.h"

#include <algorithm>

namespace localdb::messages {

QString terminating(Statement statement, const QString& message) {
    switch (statement) {
        case Statement::Backup:
            return message + u'\n' + text(Id::BackupTerminating);
        // Leaves the switch for the return below it, so the function has a result on every path.
        case Statement::Restore:
            break;
        case Statement::Verify:
            return message + u'\n' + text(Id::VerifyTerminating);
    }
    return message + u'\n' + text(Id::RestoreTerminating);
}

QString incorrectSyntax(const QString& nearText) {
    return text(Id::IncorrectSyntax).arg(nearText);
}

QString unclosedQuotation(const QString& afterText) {
    return text(Id::UnclosedQuotation).arg(afterText);
}

QString identifierTooLong(const QString& startingWith) {
    return text(Id::IdentifierTooLong).arg(startingWith);
}

QString emptyIdentifier() {
    return text(Id::EmptyIdentifier);
}

QString parameterMissing(int number) {
    return text(Id::ParameterMissing).arg(number);
}

// Both values go in with one arg() call, so a device path that itself contains "%2" stays as it
// is.
QString cannotOpenDevice(const QString& device, const QString& osError) {
    return text(Id::CannotOpenDevice).arg(device, osError);
}

QString readFailed(const QString& device, const QString& osError) {
    return text(Id::ReadFailed).arg(device, osError);
}

QString writeFailed(const QString& device, const QString& osError) {
    return text(Id::WriteFailed).arg(device, osError);
}

QString databaseDoesNotExist(const QString& database) {
    return text(Id::DatabaseDoesNotExist).arg(database);
}

QString databaseIsRestoring(const QString& database) {
    return text(Id::DatabaseIsRestoring).arg(database);
}

QString notADatabaseFile(const QString& file) {
    return text(Id::NotADatabaseFile).arg(file);
}

QString exclusiveAccess() {
    return text(Id::ExclusiveAccess);
}

QString otherDatabase(const QString& existingDatabase) {
    return text(Id::OtherDatabase).arg(existingDatabase);
}

QString incorrectlyFormed(const QString& device) {
    return text(Id::IncorrectlyFormed).arg(device);
}

QString damagedTail(const QString& device) {
    return text(Id::DamagedTail).arg(device);
}

QString damagedPage(const QString& database) {
    return text(Id::DamagedPage).arg(database);
}

QString backupSetDamaged() {
    return text(Id::BackupSetDamaged);
}

QString cardCutShort(const QString& device) {
    return text(Id::CardCutShort).arg(device);
}

QString backupSetValid(int setNumber) {
    return text(Id::BackupSetValid).arg(setNumber);
}

QStringList reportingTermination(Statement statement, const std::function<QStringList()>& work) {
    try {
        return work();
    } catch (const Failure& failure) {
        if (failure.message() == queryTimeout() || failure.message() == operationCanceled()) {
            // Rethrows the caught Failure itself, so the caller can still recognise it by its
            // text.
            throw;
        }
        throw Failure(terminating(statement, failure.message()));
    }
}

QString operationCanceled() {
    return text(Id::OperationCanceled);
}

QString logIndexUnavailable(const QString& file) {
    return text(Id::LogIndexUnavailable).arg(file);
}

// Not taken from the table, so its text is the same whatever the user's language.
QString queryTimeout() {
    return QStringLiteral("Query timeout expired");
}

QString instanceDoesNotExist() {
    return text(Id::InstanceDoesNotExist);
}

QString cannotMakeSureAlone(const QString& file) {
    return text(Id::CannotMakeSureAlone).arg(file);
}

QString databaseFileIsLink(const QString& file) {
    return text(Id::DatabaseFileIsLink).arg(file);
}

QStringList processed(Statement statement, const QString& database, const QString& logicalFile,
                      int setNumber, long long pages, long long bytes, long long milliseconds) {
    // A copy finished within the same millisecond counts as 1 ms, which keeps the division below
    // from dividing by zero.
    const long long ms = std::max(milliseconds, 1LL);
    // MB/sec with three decimals, as thousandths, without floating-point rounding surprises.
    const long long thousandthsMbPerSec = bytes * 1000 * 1000 / 1048576 / ms;
    // A verify, too, would be named RESTORE here.
    const QString verb =
        statement == Statement::Backup ? QStringLiteral("BACKUP") : QStringLiteral("RESTORE");
    // The fraction is padded with zeros to three digits: 1234 gives "1.234" and 45 gives "0.045",
    // not "0.45". For example, 10485760 bytes in 2000 ms make 5000 thousandths, shown as "5.000".
    // The elapsed time is passed in unclamped, so 0 ms shows as "0.000".
    const auto threeDecimals = [](long long thousandths) {
        return QStringLiteral("%1.%2")
            .arg(thousandths / 1000)
            .arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
    };
    // One arg() call per text: a name holding "%2" must not be taken for a place holder.
    return {
        text(Id::PagesProcessed)
            .arg(QString::number(pages), database, logicalFile, QString::number(setNumber)),
        text(Id::StatementProcessed)
            .arg(verb, QString::number(pages), threeDecimals(milliseconds),
                 threeDecimals(thousandthsMbPerSec)),
    };
}

}  // namespace localdb::messages
