#pragma once

#include <QFrame>

namespace toolkit {

// A frame with two lowered bevels, outer and inner, one pixel each.
class Panel : public QFrame {
    Q_OBJECT

public:
    explicit Panel(QWidget* parent);
};

}  // namespace toolkit
