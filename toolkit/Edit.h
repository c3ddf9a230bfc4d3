#pragma once

#include <QLineEdit>

namespace toolkit {

// A one-line text box.
class Edit : public QLineEdit {
    Q_OBJECT

public:
    explicit Edit(QWidget* parent) : QLineEdit(parent) {}
};

}  // namespace toolkit
