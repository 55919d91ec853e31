/*
 * Computes where the image window and its two panels go, working on rectangles alone and keeping
 * nothing between calls. firstWindowFrame leaves room for the panels, and panelsBeside places them
 * around a given window. fitOnScreen and besidePanel correct a frame, and frameText and
 * frameFromText turn one into text and back. x grows to the right and y downwards.
 */
#include "app/launch/window_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace window_layout {

namespace {

// Below this the image window is not made smaller to give the panels room: they go over it.
constexpr Size kSmallestWindow{480, 360};

bool fitsIn(const Rect& rect, const Rect& screen) {
  return rect.x >= screen.x && rect.y >= screen.y && rect.right() <= screen.right() &&
         rect.bottom() <= screen.bottom();
}

// Widened before the multiplication so that large sides do not overflow int.
int64_t area(const Rect& rect) { return int64_t{rect.width} * rect.height; }

// `wanted` cut to the room there is, but not below `smallest` (nor above `wanted`).
int shrunk(int wanted, int room, int smallest) {
  // With a smallest of 480, a wanted 1200 becomes 900 in a room of 900 but 480 in a room of 300. A
  // wanted 400 stays 400, because the inner min stops the lower limit from enlarging it.
  return std::min(wanted, std::max(room, std::min(smallest, wanted)));
}

}  // namespace

bool Rect::intersects(const Rect& other) const {
  return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
}

Rect firstWindowFrame(const Rect& screen, Size preferred, Size settings,
                      std::optional<Size> histogram) {
  Rect frame{screen.x, screen.y, std::min(preferred.width, screen.width),
             std::min(preferred.height, screen.height)};
  frame.width = shrunk(frame.width, screen.width - kGap - settings.width, kSmallestWindow.width);
  if (!histogram) return frame;
  // The histogram panel stacks under the settings panel when the column has the room, else it
  // goes under the window.
  const bool stacks = settings.height + kGap + histogram->height <= screen.height &&
                      frame.right() + kGap + histogram->width <= screen.right();
  if (!stacks)
    frame.height =
        shrunk(frame.height, screen.height - kGap - histogram->height, kSmallestWindow.height);
  return frame;
}

PanelFrames panelsBeside(const Rect& screen, const Rect& window, Size settings,
                         std::optional<Size> histogram) {
  PanelFrames frames;
  // The inner max keeps clamp's upper bound from dropping below its lower one, which would be
  // undefined; a panel taller than the screen starts at the screen's top.
  const int top =
      std::clamp(window.y, screen.y, std::max(screen.y, screen.bottom() - settings.height));
  const Rect right{window.right() + kGap, top, settings.width, settings.height};
  const Rect left{window.x - kGap - settings.width, top, settings.width, settings.height};
  if (fitsIn(right, screen)) {
    frames.settings = right;
  } else if (fitsIn(left, screen)) {
    frames.settings = left;
  } else {
    frames.settings = {std::max(screen.x, screen.right() - settings.width), top, settings.width,
                       settings.height};
  }
  if (!histogram) return frames;

  const Size h = *histogram;
  const bool settingsOnRight = frames.settings.x >= window.right();
  const std::array<Rect, 3> candidates{
      Rect{frames.settings.x, frames.settings.bottom() + kGap, h.width, h.height},
      Rect{window.x, window.bottom() + kGap, h.width, h.height},
      settingsOnRight ? Rect{window.x - kGap - h.width, window.y, h.width, h.height}
                      : Rect{window.right() + kGap, window.y, h.width, h.height}};
  // The first candidate that is on screen and clear of both others wins. When the settings panel
  // had to go over the window, the place under it may be over the window too, hence the overlap
  // test.
  for (const Rect& candidate : candidates) {
    if (fitsIn(candidate, screen) && !candidate.intersects(window) &&
        !candidate.intersects(frames.settings)) {
      frames.histogram = candidate;
      return frames;
    }
  }
  frames.histogram =
      Rect{screen.x, std::max(screen.y, screen.bottom() - h.height), h.width, h.height};
  return frames;
}

std::string frameKey(std::string_view autosaveName) {
  return "NSWindow Frame " + std::string(autosaveName);
}

Rect fitOnScreen(const Rect& frame, const Rect& screen) {
  Rect fitted = frame;
  fitted.width = std::min(frame.width, screen.width);
  fitted.height = std::min(frame.height, screen.height);
  // The size is cut first, so the upper bound is never below screen.x. A frame at x 1800, 400
  // wide, on a 1920 wide screen at 0 moves to 1520.
  fitted.x = std::clamp(frame.x, screen.x, screen.right() - fitted.width);
  fitted.y = std::clamp(frame.y, screen.y, screen.bottom() - fitted.height);
  return fitted;
}

Rect besidePanel(const Rect& window, const Rect& panel) {
  if (!window.intersects(panel)) return window;
  const int leftOfPanel = panel.x - kGap, rightOfPanel = panel.right() + kGap;
  const int abovePanel = panel.y - kGap, belowPanel = panel.bottom() + kGap;
  const std::array<Rect, 4> cuts{
      Rect{window.x, window.y, leftOfPanel - window.x, window.height},
      Rect{rightOfPanel, window.y, window.right() - rightOfPanel, window.height},
      Rect{window.x, window.y, window.width, abovePanel - window.y},
      Rect{window.x, belowPanel, window.width, window.bottom() - belowPanel}};
  const Rect* kept = nullptr;
  for (const Rect& cut : cuts) {
    // A side is negative where the panel reaches past that edge of the window, and such a cut is
    // dropped here. For a 1000 x 700 window at 0, 0 and a 300 x 600 panel at 900, 0, the right cut
    // is -208 wide and the left one, 892 wide, wins.
    if (cut.width < kSmallestWindow.width || cut.height < kSmallestWindow.height) continue;
    // On a tie the earlier cut stays, in the order left, right, above, below.
    if (!kept || area(cut) > area(*kept)) kept = &cut;
  }
  return kept ? *kept : window;
}

std::string frameText(const Rect& frame, const Rect& screen) {
  std::string text;
  for (const int value : {frame.x, frame.y, frame.width, frame.height, screen.x, screen.y,
                          screen.width, screen.height}) {
    if (!text.empty()) text += ' ';
    text += std::to_string(value);
  }
  return text;
}

std::optional<Rect> frameFromText(std::string_view text) {
  std::array<int, 4> values{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  // Only the first four numbers are read; the screen's four after them are ignored. A number that
  // is missing or too big for int makes the text no frame.
  for (int& value : values) {
    while (at < end && *at == ' ') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc()) return std::nullopt;
    at = next;
  }
  const Rect frame{values[0], values[1], values[2], values[3]};
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  return frame;
}

}  // namespace window_layout
