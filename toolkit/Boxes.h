#pragma once

#include <QString>
#include <vector>

namespace toolkit {

enum class BoxKind { Message, Confirmation, Warning, Error };

// How a box was dismissed: OK for the one-button boxes, Yes or No for the confirmation box.
enum class BoxAnswer { Ok, Yes, No };

struct BoxRecord {
    BoxKind kind;
    QString caption;
    QString text;
};

// The four modal boxes through which the program speaks to the user.
class Boxes {
public:
    // Caption: the application title; no icon; one "OK" button taken by Enter and Escape.
    static void message(const QString& text);
    // Caption: the application title; no icon; "&Yes" (default) and "&No" (Escape).
    // True only when Yes was chosen; No, Escape and closing the box are refusals.
    static bool confirm(const QString& text);
    // Caption "警告"; stop icon; OK.
    static void warning(const QString& text);
    // The default error box. Caption: the application title; stop icon; OK.
    static void error(const QString& text);

    // Test seam: the next box asked for takes this answer instead of being shown. Answers queue
    // up in order; a box with no answer waiting runs for real.
    static void setNextAnswer(BoxAnswer answer);
    // Every box asked for, shown or answered, in order.
    static const std::vector<BoxRecord>& record();
    // Forgets the record and any answer not yet taken.
    static void clearRecord();
};

}  // namespace toolkit
