#pragma once
// Whether settings live in a file we can test for and create: everywhere but
// in Windows' registry, where the native format keeps them.

#include <QSettings>

bool settings_file_backed(const QSettings& settings);
