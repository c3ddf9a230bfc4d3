#pragma once

#include <QString>
#include <span>

// Every message the engine reports, in both languages it speaks, as a server with both language
// packs installed holds them: one entry per message, with its number, its English text and its
// Simplified Chinese text. The two texts of an entry take the same place holders (%1, %2, ...),
// so that the code that fills them in does not depend on the language.
namespace localdb::messages {

enum class Id {
    IncorrectSyntax,
    UnclosedQuotation,
    IdentifierTooLong,
    EmptyIdentifier,
    ParameterMissing,
    CannotOpenDevice,
    ReadFailed,
    WriteFailed,
    DatabaseDoesNotExist,
    DatabaseIsRestoring,
    NotADatabaseFile,
    ExclusiveAccess,
    OtherDatabase,
    IncorrectlyFormed,
    DamagedTail,
    DamagedPage,
    BackupSetDamaged,
    CardCutShort,
    BackupSetValid,
    LogIndexUnavailable,
    InstanceDoesNotExist,
    OperationCanceled,
    CannotMakeSureAlone,
    DatabaseFileIsLink,
    BackupTerminating,
    RestoreTerminating,
    VerifyTerminating,
    PagesProcessed,
    StatementProcessed,
};

struct Entry {
    Id id;
    int number;  // 0 for the engine's own messages, which have none
    const char* english;
    const char* chinese;  // UTF-8
};

// The whole table, in the order of Id.
std::span<const Entry> table();

// The text of the message in the language of the person running the tool
// (platform::userLanguage()), its place holders still to be filled.
QString text(Id id);

}  // namespace localdb::messages
