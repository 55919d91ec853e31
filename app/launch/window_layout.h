#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the image window and its floating panels go: the panels beside the window rather than
// over it, wherever the screen has room, and the window's frame as the user left it. Frames
// are outer frames (with the window manager's decoration) in screen pixels.
namespace window_layout {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool intersects(const Rect& other) const;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0, height = 0;
};

// Space between a window and a panel beside it.
inline constexpr int kGap = 8;
// The preferences key a window's frame is kept under, by its autosave name.
std::string frameKey(std::string_view autosaveName);

// The image window's frame at a first launch, in the screen's top-left corner: `preferred`,
// made smaller where the screen would otherwise leave no room beside it for the settings panel
// and, when it is open, the histogram panel.
Rect firstWindowFrame(const Rect& screen, Size preferred, Size settings,
                      std::optional<Size> histogram);

struct PanelFrames {
  Rect settings;
  std::optional<Rect> histogram;
};
// The panels beside `window`: the settings panel to its right, else to its left, else at the
// screen's right edge; the histogram panel under the settings panel, else under the window,
// else beside the window on the side the settings panel left free, else at the screen's
// bottom-left corner.
PanelFrames panelsBeside(const Rect& screen, const Rect& window, Size settings,
                         std::optional<Size> histogram);

// A kept frame moved (and cut when larger) into `screen`, so that it shows whole.
Rect fitOnScreen(const Rect& frame, const Rect& screen);

// The window's frame cut on one side so that it lies beside `panel` rather than under it: the
// cut that keeps the most of it. Unchanged when it is clear of the panel already, or when every
// cut would leave a window smaller than a usable one (the panel then stays over it).
Rect besidePanel(const Rect& window, const Rect& panel);

// The text a window's frame is kept as ("x y width height" of the frame, then of the screen's
// area), and the frame read back; nullopt when the text is no frame.
std::string frameText(const Rect& frame, const Rect& screen);
std::optional<Rect> frameFromText(std::string_view text);

}  // namespace window_layout
