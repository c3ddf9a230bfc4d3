#pragma once

#include <QString>

// Makes an empty file at `path` (emptying one that is there); fails the test if it cannot.
void touch(const QString& path);
