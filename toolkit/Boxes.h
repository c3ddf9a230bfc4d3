#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace toolkit {

enum class BoxKind { Message, Confirmation, Warning, Error, StopQuestion, Information };

// How a box was dismissed: OK for the one-button boxes, Yes or No for the confirmation box.
enum class BoxAnswer { Ok, Yes, No };

struct BoxRecord {
    BoxKind kind;
    QString caption;
    QString text;
    QString detail;  // the smaller text under it, where the box has one
};

// The six boxes through which the program speaks to the user: five that wait for their answer,
// and the stop question, which does not.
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
    // Caption: the application title; information icon; OK.
    static void information(const QString& text);

    // The question that offers to stop work under way, with what stopping keeps under it: "&Yes"
    // and "&No" (default, and Escape), so that a reflexive Enter goes on. It does not block: the
    // answer reaches `answered` (true only for Yes) from the event loop; close() takes it away
    // unanswered when the work ends first.
    class StopQuestion {
    public:
        StopQuestion(const QString& question, const QString& detail,
                     std::function<void(bool)> answered);
        ~StopQuestion();
        StopQuestion(const StopQuestion&) = delete;
        StopQuestion& operator=(const StopQuestion&) = delete;
        void close();

    private:
        struct Open;
        std::unique_ptr<Open> open_;
    };

    // Test seam: the next box asked for takes this answer instead of being shown. Answers queue
    // up in order; a box with no answer waiting runs for real.
    static void setNextAnswer(BoxAnswer answer);
    // Every box asked for, shown or answered, in order.
    static const std::vector<BoxRecord>& record();
    // Forgets the record and any answer not yet taken.
    static void clearRecord();
};

}  // namespace toolkit
