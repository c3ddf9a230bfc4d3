#pragma once

#include <QString>
#include <vector>

namespace localdb::server {

// One token of a statement as the server's batch reader splits it.
struct SqlToken {
    enum class Kind {
        Word,         // regular identifier or keyword: BACKUP, sales, @var
        Delimited,    // [name] or "name", escapes already undone
        String,       // 'text' or N'text', escapes already undone
        Parameter,    // ? marker
        Punctuation,  // any other single character, and runs of digits
    };
    Kind kind;
    QString text;  // as the server quotes it in "Incorrect syntax near '...'"
};

// Splits a batch into tokens, skipping white space and comments ("--" to the end of the line,
// nested "/* */"). Throws Failure with the server's text for an unclosed quotation or comment.
std::vector<SqlToken> tokenize(const QString& sql);

}  // namespace localdb::server
