#pragma once

#include <QObject>

namespace toolkit {

// An action list without actions: the window carries one and uses none.
class ActionList : public QObject {
    Q_OBJECT

public:
    explicit ActionList(QObject* parent) : QObject(parent) {}
};

}  // namespace toolkit
