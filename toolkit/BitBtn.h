#pragma once

#include <QPushButton>

namespace toolkit {

// A push button with a 16 x 16 picture left of its caption. "&" in the caption marks the
// access key (Alt+key presses the button). Enter and Space press it when it has the focus.
class BitBtn : public QPushButton {
    Q_OBJECT

public:
    explicit BitBtn(QWidget* parent);

    void setGlyph(const QPixmap& picture);
    void setHint(const QString& hint) { setToolTip(hint); }

signals:
    // Every movement of the mouse over the button, pressed or not.
    void mouseMoved();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace toolkit
