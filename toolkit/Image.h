#pragma once

#include <QPixmap>
#include <QWidget>

namespace toolkit {

// A picture stretched to fill the control.
class Image : public QWidget {
    Q_OBJECT

public:
    explicit Image(QWidget* parent) : QWidget(parent) {}

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

}  // namespace toolkit
