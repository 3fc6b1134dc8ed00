#pragma once
// What the about window tells about the program.

#include <QString>

inline const QString homepage_url = QStringLiteral("https://pixhoard.github.io/");
inline const QString author_line = QStringLiteral("by the Pixhoard developers");
