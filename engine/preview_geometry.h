#pragma once

#include <cstdint>

// Sizes and rectangles of the interactive preview: the full preview's size, the view's
// visible rectangle in scaled-image pixels and the visible-rectangle buffer's size.

struct ViewRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ViewRect&) const = default;
};

// What the image view reports on every scroll, zoom, rotation and flip.
struct ImageViewState {
  ViewRect frame;
  ViewRect visibleRect;  // origin at the bottom left, as the view measures
  float scale = 0;
  float rotationDegrees = 0;
  bool flippedHorizontal = false;
  bool flippedVertical = false;
  double fullImageWidth = 0, fullImageHeight = 0;
  double backingScale = 1.0;
};

// The view state as the preview thread adopts it.
struct PostedViewState {
  float scale = 0;
  ViewRect visSrcRect;   // in scaled-image pixels, origin top left
  ViewRect visibleRect;  // the view's own
  double backingScale = 1.0;
};

// The posted state of one view report; a view too small to need its own render gives a zero
// scale and zero rectangles.
PostedViewState postedViewState(const ImageViewState& view);

// The visible rectangle in scaled-image pixels for any rotation and flips.
ViewRect visibleSourceRect(const ImageViewState& view);

struct PreviewSize {
  uint64_t width = 0, height = 0;
  bool operator==(const PreviewSize&) const = default;
};

// The full preview of a width x height source: about 307200 pixels, even sides.
PreviewSize fullPreviewSize(uint64_t width, uint64_t height);

// Where the visible rectangle's source lies in the full-size image and how large its buffer is.
struct VisiblePreviewArea {
  double originX = 0, originY = 0;  // top-left pixel in the source
  double clippedWidth = 0, clippedHeight = 0;
  uint64_t targetWidth = 0, targetHeight = 0;
};

// `rect` is the adopted rectangle already in full-image pixels (divided by the scale, in
// backing pixels and made integral); the area is clipped to the width x height source.
VisiblePreviewArea visiblePreviewArea(const ViewRect& rect, double scale, uint64_t width,
                                        uint64_t height);
