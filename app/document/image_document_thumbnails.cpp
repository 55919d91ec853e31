/*
 * Holds the document's thumbnail images and works out their orientation and the main image's
 * aspect ratio. A live render takes precedence over the stored thumbnail and replaces it. The live
 * image, its source and its frame number change together on thumbImageSerialQ_, and readers copy
 * them out there, so they never see a mixture of two frames.
 */
#include <cstring>

#include "app/document/document_thumbnail.h"
#include "app/document/image_document.h"
#include "engine/processor_services.h"

std::shared_ptr<const DisplayImage> QVImageDocument::thumbImage() const {
  std::shared_ptr<const DisplayImage> image;
  thumbImageSerialQ_.sync([&] { image = thumbImageLive_ ? thumbImageLive_ : thumbImage_; });
  return image;
}

std::shared_ptr<const DisplayImage> QVImageDocument::thumbImageLive() const {
  std::shared_ptr<const DisplayImage> image;
  thumbImageSerialQ_.sync([&] { image = thumbImageLive_; });
  return image;
}

void QVImageDocument::setThumbImageLiveUpdate(std::shared_ptr<const DisplayImage> image,
                                              uint64_t frameSequence, ThumbSource source) {
  if (!image) return;
  thumbImageSerialQ_.async(
      [this, image = std::move(image), frameSequence, source = std::move(source)]() mutable {
        // Renders can arrive out of order. With frame 7 shown, 6 is dropped while 7 and 8 are
        // taken; equal numbers must pass because redisplayThumbImage sends the same frame again.
        if (thumbImageLive_ && frameSequence < thumbImageLiveSequence_) return;
        thumbImageLive_ = std::move(image);
        thumbImageLiveSource_ = std::move(source);
        thumbImageLiveSequence_ = frameSequence;
        thumbImage_.reset();
      });
}

void QVImageDocument::redisplayThumbImage(DisplayTransform& display) {
  ThumbSource source;
  uint64_t sequence = 0;
  thumbImageSerialQ_.sync([&] {
    source = thumbImageLiveSource_;
    sequence = thumbImageLiveSequence_;
  });
  if (!source.pixels) return;
  // The conversion runs on copies outside the queue, so it does not hold up readers or new
  // renders.
  auto image = display.convert(*source.pixels, source.profile.get());
  // A render that comes meanwhile is newer and keeps its place.
  setThumbImageLiveUpdate(std::move(image), sequence, std::move(source));
}

uint16_t QVImageDocument::thumbImageOrientationLive() const {
  // A code of 0 stands for no orientation of the document's own, and the one in the metadata is
  // used.
  const uint16_t code =
      document_thumbnail::orientationCode(rotationDegrees(), flipHorizontal(), flipVertical());
  return code != 0 ? code : record().metadata.orientation;
}

uint16_t QVImageDocument::thumbImageOrientation() const {
  if (thumbImageLive()) return thumbImageOrientationLive();
  // These backs store their previews upright.
  if (std::strncmp(record().metadata.make, "Creo", 4) == 0 ||
      std::strncmp(record().metadata.make, "Leaf", 4) == 0)
    return 0;
  return record().thumbnail.thumb_orientation != 0 ? record().thumbnail.thumb_orientation
                                                 : record().metadata.orientation;
}

float QVImageDocument::mainImageAspectRatio() const {
  // A height of zero gives 0 rather than a division by zero. Otherwise 6000 by 4000 gives 1.5,
  // which dividing as integers would cut to 1.
  if (record().geometry.final_image_height == 0) return 0;
  return static_cast<float>(record().geometry.final_image_width) /
         static_cast<float>(record().geometry.final_image_height);
}
