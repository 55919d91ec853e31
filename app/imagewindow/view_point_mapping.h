#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A point of the preview view (x from the left, y upward) mapped back to the unrotated image,
// in image points (pixels over the backing factor), x from the left and y from the bottom:
// the inverse of the preview's drawing. `viewWidth` and `viewHeight` are the view's frame,
// `imageWidth` and `imageHeight` the unrotated image in pixels.
struct ViewMapping {
  bool flipHorizontal = false, flipVertical = false;
  double rotationDegrees = 0;
  double viewWidth = 0, viewHeight = 0;
  double imageWidth = 0, imageHeight = 0;
  float scale = 1;
};
void convertViewPointToImagePoint(double& x, double& y, const ViewMapping& mapping);

// Where a dropper click lands: the image pixel (x from the left, y from the top), or nullopt
// outside the image.
struct ImagePoint {
  double x = 0, y = 0;
};
std::optional<ImagePoint> dropperPoint(double viewX, double viewY, const ViewMapping& mapping);

struct PreviewImage;

// The colour of a preview buffer at an image point (x from the left, y upward, in image
// points), each channel 0..1, averaged over `sampleSize` pixels a side (rounded up to odd;
// below 2 one pixel) with edge pixels repeated; nullopt outside the image or the buffer.
// `visibleRect` says the buffer is the render of the visible part, at `scale` and backing
// factor `backing`.
struct PixelColor {
  double red = 0, green = 0, blue = 0;
};
std::optional<PixelColor> imagePixelColor(const PreviewImage& buffer, bool visibleRect,
                                          double x, double y, const ViewMapping& mapping,
                                          double backing, int64_t sampleSize);

// A readout field's text: the channel times 255 (or 65535 with 16-bit labels), rounded.
std::string channelReadout(double channel, bool use16bitLabels);
inline constexpr const char* kEmptyReadout = " -----";
