/*
 * Holds the wording of the engine's messages in English and Chinese and picks one by the user's
 * language. The entries form a compile-time array whose position is the numeric value of the
 * entry's Id, so a lookup is a plain index with no search; a compile-time check keeps positions
 * and Ids in step. The number beside an Id is no key: 3013 stands in three entries, 3203 in two
 * and 0 in several. Texts go out with their %1, %2 placeholders unfilled, and both languages of an
 * entry must use the same numbers for the same values.
 */
#include "localdb/messages/MessageTable.h"

#include "platform/UserLanguage.h"

#include <array>

namespace localdb::messages {
namespace {

// clang-format off
constexpr std::array kTable = {
    Entry{Id::IncorrectSyntax, 102,
          "Incorrect syntax near '%1'.",
          "“%1”附近有语法错误。"},
    Entry{Id::UnclosedQuotation, 105,
          "Unclosed quotation mark after the character string '%1'.",
          "字符串“%1”后缺少右引号。"},
    Entry{Id::IdentifierTooLong, 103,
          "The identifier that starts with '%1' is too long. Maximum length is 128.",
          "以“%1”开头的标识符太长。最大长度为 128。"},
    Entry{Id::EmptyIdentifier, 1038,
          "An object or column name is missing or empty. For SELECT INTO statements, verify each "
          "column has a name. For other statements, look for empty alias names. Aliases defined as "
          "\"\" or [] are not allowed. Change the alias to a valid name.",
          "对象名或列名缺失或为空。对于 SELECT INTO 语句，请确认每一列都有名称。对于其他语句，"
          "请检查是否有空的别名。不允许使用 \"\" 或 [] 作为别名。请把别名改为有效的名称。"},
    Entry{Id::ParameterMissing, 8178,
          "The parameterized query '(@P%1 nvarchar(4000))' expects the parameter '@P%1', which "
          "was not supplied.",
          "参数化查询“(@P%1 nvarchar(4000))”需要参数“@P%1”，但没有提供该参数。"},
    Entry{Id::CannotOpenDevice, 3201,
          "Cannot open backup device '%1'. Operating system error %2.",
          "无法打开备份设备“%1”。操作系统错误 %2。"},
    Entry{Id::ReadFailed, 3203,
          "Read on \"%1\" failed: %2",
          "读取“%1”失败：%2"},
    Entry{Id::WriteFailed, 3202,
          "Write on \"%1\" failed: %2",
          "写入“%1”失败：%2"},
    Entry{Id::DatabaseDoesNotExist, 911,
          "Database '%1' does not exist. Make sure that the name is entered correctly.",
          "数据库“%1”不存在。请确认名称输入正确。"},
    Entry{Id::DatabaseIsRestoring, 927,
          "Database '%1' cannot be opened. It is in the middle of a restore.",
          "无法打开数据库“%1”。该数据库正在恢复中。"},
    Entry{Id::NotADatabaseFile, 5172,
          "The header for file '%1' is not a valid database file header. The PageAudit property "
          "is incorrect.",
          "文件“%1”的文件头不是有效的数据库文件头。PageAudit 属性不正确。"},
    Entry{Id::ExclusiveAccess, 3101,
          "Exclusive access could not be obtained because the database is in use.",
          "数据库正在使用中，无法获得对它的独占访问。"},
    Entry{Id::OtherDatabase, 3154,
          "The backup set holds a backup of a database other than the existing '%1' database.",
          "备份集中备份的数据库不是现有的“%1”数据库。"},
    // A card's faults in the words the window's hint uses for them (CardHint.cpp): not a card,
    // cut short, damaged; one wording for each, whichever statement meets it.
    Entry{Id::IncorrectlyFormed, 3241,
          "\"%1\" is not a backup card (its file format is wrong).",
          "“%1”不是备份卡（文件格式不对）。"},
    Entry{Id::DamagedTail, 3266,
          "The backup card \"%1\" is damaged: the structure of its backup sets is wrong. The "
          "backup sets before the damage can still be read.",
          "备份卡“%1”已损坏：备份集的结构不对。损坏之前的备份集仍可读取。"},
    Entry{Id::DamagedPage, 3183,
          "The backup card is damaged: the data of database \"%1\" does not match its checksums.",
          "备份卡已损坏：数据库“%1”的数据与校验值不符。"},
    Entry{Id::BackupSetDamaged, 3189,
          "The backup card is damaged: the structure of its backup sets is wrong.",
          "备份卡已损坏：备份集的结构不对。"},
    Entry{Id::CardCutShort, 3203,
          "The backup card \"%1\" is incomplete: the backup was not finished or the file was cut "
          "short.",
          "备份卡“%1”不完整：备份没有写完或文件被截断了。"},
    Entry{Id::BackupSetValid, 3262,
          "The backup set on file %1 is valid.",
          "文件 %1 上的备份集有效。"},
    Entry{Id::LogIndexUnavailable, 0,
          "The database file '%1' is in write-ahead-log mode and its log cannot be shared: the "
          "directory that holds it cannot be written.",
          "数据库文件“%1”处于预写日志模式，它的日志无法共享：存放它的目录不能写入。"},
    Entry{Id::InstanceDoesNotExist, 0,
          "A network-related or instance-specific error occurred while establishing a connection "
          "to SQL Server. The server was not found or was not accessible. Verify that the "
          "instance name is correct and that SQL Server is configured to allow remote "
          "connections. (provider: SQL Network Interfaces, error: 50 - Local Database Runtime "
          "error occurred. The specified LocalDB instance does not exist.)",
          "与 SQL Server 建立连接时出现与网络有关或与实例有关的错误。找不到服务器或无法访问服务器。"
          "请检查实例名称是否正确，以及 SQL Server 是否允许远程连接。(provider: SQL Network "
          "Interfaces, error: 50 - 本地数据库运行时出错。指定的 LocalDB 实例不存在。)"},
    // The client's own report of a cancel, in the words dataaccess::operationCanceledText() uses.
    Entry{Id::OperationCanceled, 0,
          "Operation canceled",
          "操作已取消"},
    Entry{Id::CannotMakeSureAlone, 0,
          "The restore cannot make sure that nobody else has the database file '%1' open, and "
          "does not replace it. Run the restore as the owner of the database file or as "
          "administrator, or have the administrator give the helper backup-disk-lease beside the "
          "program the right to lease files (setcap cap_lease+ep), as the package does where "
          "setcap is installed.",
          "恢复无法确认没有其他人打开数据库文件“%1”，因此不替换它。请以该数据库文件的所有者或"
          "管理员身份运行恢复，或请管理员给程序旁的辅助程序 backup-disk-lease 授予租用文件的权限"
          "（setcap cap_lease+ep）；装有 setcap 时，软件包安装时会这样做。"},
    Entry{Id::DatabaseFileIsLink, 0,
          "The database file '%1' is a symbolic link. The restore will not replace it.",
          "数据库文件“%1”是符号链接。恢复不会替换它。"},
    Entry{Id::BackupTerminating, 3013,
          "BACKUP DATABASE is terminating abnormally.",
          "BACKUP DATABASE 异常终止。"},
    Entry{Id::RestoreTerminating, 3013,
          "RESTORE DATABASE is terminating abnormally.",
          "RESTORE DATABASE 异常终止。"},
    Entry{Id::VerifyTerminating, 3013,
          "VERIFY DATABASE is terminating abnormally.",
          "VERIFY DATABASE 异常终止。"},
    Entry{Id::PagesProcessed, 4035,
          "Processed %1 pages for database '%2', file '%3' on file %4.",
          "已为数据库“%2”，文件“%3”（位于文件 %4 上）处理了 %1 页。"},
    Entry{Id::StatementProcessed, 3014,
          "%1 DATABASE successfully processed %2 pages in %3 seconds (%4 MB/sec).",
          "%1 DATABASE 成功处理了 %2 页，用时 %3 秒（%4 MB/秒）。"},
};
// clang-format on

constexpr bool inOrderOfId() {
    // Walks the entries rather than the enum, so a new Id needs its entry added at the matching
    // position, the last Id included.
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        // The position must equal the Id's value, whatever the message number: IdentifierTooLong
        // (103) stands after UnclosedQuotation (105) because its Id is 2 and the other's is 1.
        // WriteFailed is the eighth entry, so its Id must be 7; were it swapped with ReadFailed,
        // the check would stop at i = 6, where it finds 7.
        if (static_cast<std::size_t>(kTable[i].id) != i) {
            return false;
        }
    }
    return true;
}
// Stops the build on a swapped, repeated or skipped entry. Without it such a slip would still
// compile, and text() would return another message's words for every Id from the slip up to where
// the order is right again.
static_assert(inOrderOfId(), "the table's entries stand in the order of Id");

}  // namespace

// Gives other files a read-only view of the array, which has internal linkage here. The array has
// static storage, so the span stays valid for the whole run and may be kept. Entries come in order
// of Id, so one can be reached by index as well as by iterating.
std::span<const Entry> table() {
    return kTable;
}

// Returns the template, not the finished message. QString::arg() fills placeholders by number and
// not by place, which lets the Chinese text of PagesProcessed put %1, the page count, last while
// the English puts it first; a number used twice, as in ParameterMissing, is filled in both places
// by one value. In chained arg() calls a "%2" inside an earlier value is taken for a placeholder,
// while one call given several strings fills them together.
QString text(Id id) {
    // The index is not range-checked, so id must be an enumerator that has an entry in the table.
    const Entry& entry = kTable[static_cast<std::size_t>(id)];
    // The language is asked for on each call and not kept here, so two calls can differ if its
    // answer changes, while strings already returned stay as they are. Any language but Chinese
    // gets English. The two decoders differ: Chinese literals must reach the program as UTF-8, and
    // English ones must stay within Latin-1, since a typographic quote or dash put there as UTF-8
    // would come out as several wrong characters.
    return platform::userLanguage() == platform::Language::Chinese
               ? QString::fromUtf8(entry.chinese)
               : QString::fromLatin1(entry.english);
}

}  // namespace localdb::messages
