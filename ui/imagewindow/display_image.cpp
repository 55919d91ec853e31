#include "ui/imagewindow/display_image.h"

namespace {

using FrameHolder = std::shared_ptr<const DisplayImage>;

void releaseFrame(void* holder) { std::unique_ptr<FrameHolder>(static_cast<FrameHolder*>(holder)); }

}  // namespace

QImage wrapDisplayImage(const std::shared_ptr<const DisplayImage>& image) {
  if (!image || image->pixels.empty()) return {};
  // Qt's clean-up hook takes a plain pointer: the copy of the shared pointer it frees keeps
  // the frame's pixels alive exactly as long as the image.
  auto holder = std::make_unique<FrameHolder>(image);
  QImage wrapped(reinterpret_cast<const uchar*>(image->pixels.data()),
                 static_cast<int>(image->width), static_cast<int>(image->height),
                 static_cast<qsizetype>(image->width * 4), QImage::Format_RGB32, releaseFrame,
                 holder.get());
  holder.release();
  return wrapped;
}
