#pragma once

#include "support/WindowTextPrinter.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// What a real box showed.
struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
    QStringList buttons;    // texts, in the box's order
    QString defaultButton;  // text of the button Enter takes
    QString escapeButton;   // text of the button Escape takes
};

// Drives the next real modal box: once it is up, records what it shows, then hands it to the
// action (press a key, click a button, close it). Arm it, then call what shows the box.
class BoxesDriver {
public:
    explicit BoxesDriver(std::function<void(QMessageBox&)> action);

    bool sawBox() const { return state_->seen; }
    const ShownBox& box() const { return state_->shown; }

    // Actions.
    static void pressKey(QMessageBox& box, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    static void clickButton(QMessageBox& box, const QString& text);
    static void closeByTitleBar(QMessageBox& box);

    struct State {
        std::function<void(QMessageBox&)> action;
        ShownBox shown;
        bool seen = false;
    };

private:
    std::shared_ptr<State> state_;
};
