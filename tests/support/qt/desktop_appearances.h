#pragma once

#include <QColor>
#include <QPalette>

namespace test_support {

// A light and a dark palette as desktops give them, from the greys of their windows.
struct DesktopAppearance {
  const char* name;
  QPalette palette;
};

inline const DesktopAppearance kDesktopAppearances[] = {
    {"light", QPalette(QColor(239, 240, 241), QColor(239, 240, 241))},
    {"dark", QPalette(QColor(49, 54, 59), QColor(49, 54, 59))}};

}  // namespace test_support
