#pragma once

#include "toolkit/ListView.h"

#include <QStringList>

// The captions of the list's rows, top to bottom.
QStringList captions(const toolkit::ListView* list);
