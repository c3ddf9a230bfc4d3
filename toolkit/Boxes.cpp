#include "toolkit/Boxes.h"

#include "toolkit/Application.h"

#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace toolkit {

namespace {

std::deque<BoxAnswer>& pendingAnswers() {
    static std::deque<BoxAnswer> answers;
    return answers;
}

std::vector<BoxRecord>& boxRecord() {
    static std::vector<BoxRecord> record;
    return record;
}

QPushButton* addButton(QMessageBox& box, QMessageBox::StandardButton which, const QString& text) {
    QPushButton* button = box.addButton(which);
    button->setText(text);
    return button;
}

BoxAnswer runBox(BoxKind kind, const QString& caption, const QString& text) {
    const QMessageBox::Icon icon = (kind == BoxKind::Warning || kind == BoxKind::Error)
                                       ? QMessageBox::Critical
                                       : QMessageBox::NoIcon;
    // Without a parent the box is modal to the whole application and centred on the screen.
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, nullptr);
    // Failure texts come from outside; they are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    if (kind == BoxKind::Confirmation) {
        QPushButton* yes = addButton(box, QMessageBox::Yes, QStringLiteral("&Yes"));
        QPushButton* no = addButton(box, QMessageBox::No, QStringLiteral("&No"));
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    QPushButton* ok = addButton(box, QMessageBox::Ok, QStringLiteral("OK"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return BoxAnswer::Ok;
}

BoxAnswer ask(BoxKind kind, const QString& caption, const QString& text) {
    boxRecord().push_back({kind, caption, text});
    auto& answers = pendingAnswers();
    if (!answers.empty()) {
        const BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return runBox(kind, caption, text);
}

}  // namespace

void Boxes::message(const QString& text) {
    ask(BoxKind::Message, Application::title(), text);
}

bool Boxes::confirm(const QString& text) {
    return ask(BoxKind::Confirmation, Application::title(), text) == BoxAnswer::Yes;
}

void Boxes::warning(const QString& text) {
    ask(BoxKind::Warning, QStringLiteral("警告"), text);
}

void Boxes::error(const QString& text) {
    ask(BoxKind::Error, Application::title(), text);
}

void Boxes::setNextAnswer(BoxAnswer answer) {
    pendingAnswers().push_back(answer);
}

const std::vector<BoxRecord>& Boxes::record() {
    return boxRecord();
}

void Boxes::clearRecord() {
    boxRecord().clear();
    pendingAnswers().clear();
}

}  // namespace toolkit
