// The engine's reading of BACKUP/RESTORE statements: what is accepted, and the server's texts
// for what is not.
#include "common/Failure.h"
#include "localdb/server/Statement.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using localdb::server::Statement;
using Kind = Statement::Kind;

// One row of the table of statements that must parse, with the fields the parse must give. The
// strings are UTF-8 and are decoded before use. `database` is empty for the VERIFYONLY rows, whose
// statements name no database; `device` is the path with its quotes taken off and doubled quotes
// made single.
struct Accepted {
    const char* sql;
    Kind kind;
    const char* database;
    const char* device;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `Accepted`. Without it a failing case would be shown as the raw bytes of the struct, which here
// are mostly pointers.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << caseLabel(c.sql);
}

class AcceptedStatement : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedStatement, GivesNameAndPath) {
    const Accepted& c = GetParam();
    const auto st = localdb::server::parseStatement(QString::fromUtf8(c.sql), {});
    // The result is an optional that is empty for a batch without a statement, so this must stop
    // the test before the lines below dereference it.
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->kind, c.kind);
    EXPECT_EQ(st->database, QString::fromUtf8(c.database));
    EXPECT_EQ(st->device, QString::fromUtf8(c.device));
}

// The rows vary letter case, white space, comments (which nest), the N prefix and one closing
// semicolon. A doubled closing delimiter stands for one character: `[a]]b]` gives a]b, `'it''s'`
// gives it's. An empty path parses too, as an empty device. VERIFYONLY right after RESTORE chooses
// the kind, but after DATABASE it is an ordinary name, as the last row shows.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedStatement,
    testing::Values(
        Accepted{"BACKUP DATABASE [sales] TO DISK = N'/tmp/a.bak'", Kind::Backup, "sales",
                 "/tmp/a.bak"},
        Accepted{"backup database [sales] to disk = '/tmp/a.bak';", Kind::Backup, "sales",
                 "/tmp/a.bak"},
        Accepted{"  Backup\tDatabase\n[sales]\r\nTo  Disk='/x'  ;  ", Kind::Backup, "sales", "/x"},
        Accepted{"BACKUP DATABASE sales TO DISK=N'/x'", Kind::Backup, "sales", "/x"},
        Accepted{"BACKUP DATABASE [a]]b] TO DISK = N'/it''s/x.bak'", Kind::Backup, "a]b",
                 "/it's/x.bak"},
        Accepted{"BACKUP DATABASE \"q\"\"d\" TO DISK = n'/x'", Kind::Backup, "q\"d", "/x"},
        Accepted{"BACKUP DATABASE [销售 数据] TO DISK = N'/备份/2024-05-01 1432.销售'",
                 Kind::Backup, "销售 数据", "/备份/2024-05-01 1432.销售"},
        Accepted{"BACKUP DATABASE 销售 TO DISK = N'/x'", Kind::Backup, "销售", "/x"},
        Accepted{"BACKUP DATABASE [x] TO DISK = N''", Kind::Backup, "x", ""},
        Accepted{"-- a note\nBACKUP /* one /* nested */ note */ DATABASE [x] TO DISK = '/y'",
                 Kind::Backup, "x", "/y"},
        Accepted{"RESTORE DATABASE [sales] FROM DISK = N'/tmp/a.bak'", Kind::Restore, "sales",
                 "/tmp/a.bak"},
        Accepted{"restore DATABASE _s#1$ from DISK = 'c'", Kind::Restore, "_s#1$", "c"},
        Accepted{"RESTORE VERIFYONLY FROM DISK = N'/备份/it''s'", Kind::VerifyOnly, "",
                 "/备份/it's"},
        Accepted{"restore verifyonly from disk='c';", Kind::VerifyOnly, "", "c"},
        Accepted{"RESTORE DATABASE verifyonly FROM DISK = 'c'", Kind::Restore, "verifyonly", "c"}));

// A statement that must not parse; `message` is the whole text of the failure, compared exactly
// and not as a prefix.
struct Refused {
    const char* sql;
    const char* message;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << caseLabel(c.sql);
}

class RefusedStatement : public testing::TestWithParam<Refused> {};

TEST_P(RefusedStatement, FailsWithServerText) {
    const Refused& c = GetParam();
    try {
        localdb::server::parseStatement(QString::fromUtf8(c.sql), {});
        // Reached only when the parse did not throw, so a statement wrongly accepted cannot pass
        // unnoticed.
        ADD_FAILURE() << "accepted: " << c.sql;
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), QString::fromUtf8(c.message));
    }
}

// A syntax error names the token the parser could not take, spelled as in the statement but
// without its delimiters: `[y]` is reported as y. When the text ends too early it names the last
// token there was, so `BACKUP DATABASE` gives DATABASE. An unclosed quote or bracket reports
// everything from its opening to the end of the text, inner quotes left single, hence the two
// quotes that end the `[x TO DISK` message.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStatement,
    testing::Values(
        Refused{"SELECT * FROM path", "Incorrect syntax near 'SELECT'."},
        Refused{"BACKUP DATABASE", "Incorrect syntax near 'DATABASE'."},
        Refused{"BACKUP DATABASE [x] TO DISK =", "Incorrect syntax near '='."},
        Refused{"BACKUP DATABASE [x] FROM DISK = '/y'", "Incorrect syntax near 'FROM'."},
        Refused{"RESTORE DATABASE [x] TO DISK = '/y'", "Incorrect syntax near 'TO'."},
        Refused{"BACKUP DATABASE [x] TO TAPE = '/y'", "Incorrect syntax near 'TAPE'."},
        Refused{"BACKUP DATABASE [x] TO DISK = '/y' WITH INIT", "Incorrect syntax near 'WITH'."},
        Refused{"BACKUP DATABASE [x] TO DISK = '/y'; RESTORE DATABASE [x] FROM DISK = '/y'",
                "Incorrect syntax near 'RESTORE'."},
        Refused{"BACKUP DATABASE [x] TO DISK = '/y';;", "Incorrect syntax near ';'."},
        Refused{"BACKUP DATABASE to TO DISK = '/y'", "Incorrect syntax near 'to'."},
        Refused{"BACKUP DATABASE [x] TO DISK = [y]", "Incorrect syntax near 'y'."},
        Refused{"BACKUP DATABASE 'x' TO DISK = '/y'", "Incorrect syntax near 'x'."},
        Refused{"BACKUP DATABASE [x] TO DISK = '/y",
                "Unclosed quotation mark after the "
                "character string '/y'."},
        Refused{"BACKUP DATABASE [x TO DISK = '/y'",
                "Unclosed quotation mark after the character string 'x TO DISK = '/y''."},
        Refused{"BACKUP /* DATABASE [x] TO DISK = '/y'", "Missing end comment mark '*/'."},
        Refused{"BACKUP DATABASE [] TO DISK = '/y'",
                "An object or column name is missing or empty. For SELECT INTO statements, "
                "verify each column has a name. For other statements, look for empty alias "
                "names. Aliases defined as \"\" or [] are not allowed. Change the alias to a "
                "valid name."},
        Refused{"RESTORE VERIFYONLY [x] FROM DISK = '/y'", "Incorrect syntax near 'x'."},
        Refused{"RESTORE VERIFYONLY TO DISK = '/y'", "Incorrect syntax near 'TO'."},
        Refused{"RESTORE VERIFYONLY FROM DISK", "Incorrect syntax near 'DISK'."},
        Refused{"BACKUP VERIFYONLY TO DISK = '/y'", "Incorrect syntax near 'VERIFYONLY'."},
        Refused{"BACKUP DATABASE @db TO DISK = '/y'",
                "Must declare the scalar variable \"@db\"."}));

TEST(StatementLimits, NameOfMoreThan128CharactersIsTooLong) {
    // One character over the limit; the message expected below quotes just the first 128 of them.
    const QString name(129, u'a');
    try {
        localdb::server::parseStatement(
            QStringLiteral("BACKUP DATABASE [%1] TO DISK = '/y'").arg(name), {});
        FAIL() << "accepted";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(),
                  QStringLiteral("The identifier that starts with '%1' is too long. Maximum "
                                 "length is 128.")
                      .arg(QString(128, u'a')));
    }
    // The other side of the boundary: exactly 128 characters must still parse, and the name must
    // come back uncut.
    const auto ok = localdb::server::parseStatement(
        QStringLiteral("BACKUP DATABASE [%1] TO DISK = '/y'").arg(QString(128, u'a')), {});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->database.size(), 128);
}

// White space and comments alone give an empty optional and no failure, unlike a statement that
// breaks off halfway.
TEST(StatementLimits, BlankBatchIsNoStatement) {
    EXPECT_FALSE(localdb::server::parseStatement(QStringLiteral(" \n-- nothing\n/* here */ "), {}));
}

// The first marker gives the database and the second the device. Values are taken as they are,
// with no unquoting: the lone bracket in a]b and the lone quote in /it's would have to be doubled
// if written in the statement itself.
TEST(StatementParameters, MarkersTakeParametersInOrder) {
    const auto st =
        localdb::server::parseStatement(QStringLiteral("RESTORE DATABASE ? FROM DISK = ?"),
                                        {QStringLiteral("a]b"), QStringLiteral("/it's")});
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->database, u"a]b");
    EXPECT_EQ(st->device, u"/it's");

    // For two markers: one value too few, the right number but with a null for the path, and one
    // too many. Each must be refused, so neither a null nor a surplus value is silently passed
    // over.
    const std::vector<std::vector<dataaccess::Value>> wrongCounts = {
        {QStringLiteral("x")},
        {QStringLiteral("x"), std::nullopt},
        {QStringLiteral("x"), QStringLiteral("/y"), QStringLiteral("extra")},
    };
    for (const auto& parameters : wrongCounts) {
        // Only the type of the failure is checked here, not its text. The expectation is not
        // fatal, so the remaining rows still run, and the printed size (1, 2 or 3) tells which row
        // failed.
        EXPECT_THROW(localdb::server::parseStatement(
                         QStringLiteral("RESTORE DATABASE ? FROM DISK = ?"), parameters),
                     Failure)
            << parameters.size();
    }
}

}  // namespace
