#pragma once

#include <QGroupBox>

namespace toolkit {

// A captioned frame; its children are placed from its top left corner, caption line included.
class GroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit GroupBox(QWidget* parent) : QGroupBox(parent) {}
};

}  // namespace toolkit
