#include "toolkit/BitBtn.h"

#include <QKeyEvent>

namespace toolkit {

BitBtn::BitBtn(QWidget* parent) : QPushButton(parent) {
    setIconSize(QSize(16, 16));
    setMouseTracking(true);
}

void BitBtn::setGlyph(const QPixmap& picture) {
    setIcon(QIcon(picture));
}

void BitBtn::keyPressEvent(QKeyEvent* event) {
    // Outside a dialog Qt presses a focused button only with Space; this one takes Enter too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void BitBtn::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    emit mouseMoved();
}

}  // namespace toolkit
