#pragma once
// What the about window tells about the program.

#include <QString>

inline const QString homepage_url = QStringLiteral("https://pixhoard.github.io/");
// From the build's version, so a version bump cannot leave the window behind.
inline const QString version_line = QStringLiteral("Version " PIXHOARD_VERSION);
inline const QString author_line = QStringLiteral("by the Pixhoard developers");
