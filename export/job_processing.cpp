/*
 * Runs one export job from its settings to a finished file. processJob prepares the processor and
 * hands over to a JobRun, which renders the image, converts it and writes it. The geometry is
 * computed before the render, to refuse impossible sizes early, and again after it, for the pixel
 * steps to follow. Pixels take an 8-bit ARGB route or a 16-bit one, which passes through three
 * float planes when straightening or scaling is needed; both end in write(). Large buffers are
 * released as soon as the next stage has its own copy, and a failure is on the job's row before
 * false is returned.
 */
#include "export/job_processing.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "export/export_buffer.h"
#include "export/export_pixels.h"
#include "export/export_rotation.h"
#include "export/export_services.h"
#include "export/export_size_limits.h"
#include "export/job_image_processor.h"
#include "export/job_queue_item.h"
#include "export/output_file_claim.h"
#include "export/output_resampling.h"
#include "export/writer_dispatch.h"
#include "platform/icc/icc_profile.h"
#include "platform/imaging/strip_buffers.h"
#include "settings/qv_settings.h"
#include "settings/settings_file_names.h"

namespace {

constexpr int kBufferSizeMismatch = -919;
constexpr float kDefaultGamma = 2.2f;
// A pixel count from a size in doubles is held to this; larger sizes fail their allocation.
constexpr double kMaxSide = double(int64_t{1} << 40);

constexpr std::string_view kFileSidecarExtensions[] = {"qmsf", "kwsf", "kwpre"};

// Corrects by a single turn, which is enough for the sums made here: 270 + 180 = 450 gives 90, and
// 0 - 5 gives 355.
float normalised(float degrees) {
  if (degrees >= 360.0f) return degrees - 360.0f;
  if (degrees < 0.0f) return degrees + 360.0f;
  return degrees;
}

// The same turn seen in a mirror: 90 becomes 270 and 180 stays. Zero is kept apart because 360 - 0
// would leave the range [0, 360) and no longer compare equal to 0.
float mirrored(float degrees) { return degrees > 0.0f ? 360.0f - degrees : degrees; }

// v + 0.5 truncated toward zero; sizes that are no number or negative give 0.
int64_t roundedPixels(double v) {
  const double r = v + 0.5;
  // Written as a negation so that NaN, which fails every comparison, also ends here and never
  // reaches the integer cast. 2.5 gives 3, 0.3 gives 0.
  if (!(r > 0)) return 0;
  return static_cast<int64_t>(std::min(r, kMaxSide));
}

// The planes' crop starts at row H - (floor(y + 0.5) + floor(h + 0.5)): the crop view's
// rounding of y + h, given a y that makes it land there.
ExportCrop planarCrop(ExportCrop crop) {
  // For y = 10.3 and h = 20.4 the plain sum 30.7 would round to 31, while the parts round to 10 +
  // 20 = 30. y becomes 9.6, so that y + h is 30.
  crop.y = static_cast<double>(roundedPixels(crop.y) + roundedPixels(crop.height)) - crop.height;
  return crop;
}

float clockwiseRadians(float degrees) {
  // The divisor is negative because a clockwise angle is handed on as negative radians: 90 gives
  // about -1.571.
  return static_cast<float>(degrees * std::numbers::pi / -180.0);
}

// Renaming over a file or unlinking it needs write and search permission on its folder, not on the
// file. The file's own permission is asked for as well, so a write-protected image or sidecar is
// left alone. A bare file name is looked up in the current folder.
bool deletable(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  return ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::shared_ptr<void> packedRgb48Storage(int64_t width, int64_t height) {
  // The limit is divided down instead of multiplying the sizes, so the test itself cannot
  // overflow. A failed malloc also gives a pointer that tests false, so callers need one check for
  // both cases.
  if (width <= 0 || height <= 0 || width > INT64_MAX / 6 / height) return nullptr;
  return std::shared_ptr<void>(std::malloc(static_cast<size_t>(width * height * 6)), std::free);
}

// One job's run: its buffers live here and go when the run ends, however it ends.
class JobRun {
 public:
  // Keeps references to the processor and to the caller's shared pointer, so both must outlive the
  // run.
  JobRun(JobImageProcessor& processor, const std::shared_ptr<QVJobQueueItem>& job)
      : processor_(processor), job_(job) {}

  // Everything from the rendering to the written file; false after a reported failure.
  bool run() {
    // A size the format cannot hold is refused before the long develop.
    const ExportedSize planned =
        exportedSize(jobGeometry(*job_->settings(), *job_->imageDocument(), job_->outputSize()),
                     job_->bitDepthType() == kBitDepth16);
    if (const auto refusal = exportSizeRefusal(job_->fileType(), planned.width, planned.height)) {
      return fail(*refusal, 0);
    }
    // The render is skipped when the preparation fails. The processor has already reported either
    // failure or a cancel, so calling fail() here would overwrite its message.
    if (processor_.processImagePrep() != 0 || processor_.processImage() != 0) return false;
    source_ = processor_.takeSourceImage();
    const QVSettings& settings = *job_->settings();
    // Computed afresh because the document may have learned its size or raw orientation only while
    // it was loaded.
    geometry_ = jobGeometry(settings, *job_->imageDocument(), job_->outputSize());
    const QVSize expected = job_->imageDocument()->imageSize();
    const ImageBuffer& pixels = source_.pixels;
    // Both routes rely on the rendered size: the flips and turns on its packed rows, the
    // rotation and crop on the document's size.
    if (pixels.data == nullptr || static_cast<double>(pixels.width) != expected.width ||
        static_cast<double>(pixels.height) != expected.height || pixels.width <= 0 ||
        pixels.height <= 0 || pixels.row_bytes != pixels.width * 6) {
      return fail("Image buffer does not match expected size (Error %d).", kBufferSizeMismatch);
    }
    if (job_->bitDepthType() == kBitDepth16) return sixteenBitRoute();
    return eightBitRoute();
  }

  // Both paths are filled at the very end of a successful write(), so they mean something only
  // after run() has returned true.
  const std::filesystem::path& writtenPath() const { return written_; }
  const std::optional<std::filesystem::path>& existingPath() const { return existing_; }

 private:
  void status(std::string_view text, double progress) {
    job_->setStatus(std::string(text), progress, false);
  }
  // Returns false so that a caller can report and leave in one statement. The code shows only if
  // the message has a place for it; size refusals pass 0.
  bool fail(std::string_view message, long code) {
    job_->setStatus(messageWithCode(message, code), 0, true);
    return false;
  }
  // Drops the rendered pixels' storage. Anything that still points into source_.pixels is invalid
  // afterwards.
  void releaseSource() { source_ = RenderedImage{}; }

  // ----- 8 bits
  bool eightBitRoute() {
    const bool high_quality = job_->scaleQuality() == kScalePlainHighQuality;
    status("Converting to 8 bit color...", 90);
    ExportBuffer argb;
    // Height comes before width in make_export_buffer, the reverse of packedRgb48Storage.
    if (make_export_buffer(&argb, source_.pixels.height, source_.pixels.width, 4) != 0) {
      return fail("Could not create image buffer for export (Error %ld).", kExportMemoryError);
    }
    if (const int r = convertRgb48ToArgb8888(source_.pixels, argb.image); r != 0) {
      return fail("Could not create image buffer for export (Error %ld).", r);
    }
    releaseSource();
    // Flips come before the turn. jobGeometry has mirrored the angles for this order, and it
    // leaves at most one flip set, since two together become a half turn.
    if (geometry_.flipHorizontal) {
      status("Flipping image...", 91);
      if (const int r = reflectArgb8888Horizontal(argb.image); r != 0) {
        return fail("Image horizontal reflection failed (Error %ld).", r);
      }
    }
    if (geometry_.flipVertical) {
      status("Flopping image...", 92);
      if (const int r = reflectArgb8888Vertical(argb.image); r != 0) {
        return fail("Image vertical reflection failed (Error %ld).", r);
      }
    }
    if (geometry_.adjustment != 0.0f || geometry_.mainRotation != 0.0f) {
      status("Rotating image...", 94);
      // Straightening does the quarter turn and the small angle in one resampling by
      // totalRotation, so 90 + 2.5 is a single turn of 92.5 degrees. Without it the turn is exact,
      // and the sides are exchanged for 90 and 270.
      const bool straighten = geometry_.adjustment != 0.0f;
      const bool exchanged = geometry_.mainRotation == 90.0f || geometry_.mainRotation == 270.0f;
      const int64_t height = straighten ? roundedPixels(geometry_.oriented.height)
                                        : (exchanged ? argb.image.width : argb.image.height);
      const int64_t width = straighten ? roundedPixels(geometry_.oriented.width)
                                       : (exchanged ? argb.image.height : argb.image.width);
      ExportBuffer rotated;
      if (make_export_buffer(&rotated, height, width, 4) != 0) {
        return fail("Could not allocate memory for rotation (Error %ld).", kExportMemoryError);
      }
      // Fills the corners that a straightened image does not cover. Alpha is the first byte of a
      // pixel.
      static constexpr uint8_t kOpaqueBlack[4] = {255, 0, 0, 0};
      // Read by the exact turn only. When straightening with a main rotation of 0 it ends up as
      // kRotate180, which has no effect.
      const int turn = geometry_.mainRotation == 90.0f    ? kRotate90Clockwise
                       : geometry_.mainRotation == 270.0f ? kRotate90CounterClockwise
                                                          : kRotate180;
      const int r = straighten ? rotateArgb8888(argb.image, rotated.image,
                                                 clockwiseRadians(geometry_.totalRotation),
                                                 kOpaqueBlack, high_quality)
                               : rotate90Argb8888(argb.image, rotated.image, turn);
      if (r != 0) return fail("Image rotation failed (Error %ld).", r);
      argb = std::move(rotated);
    }
    // The bitmap describes memory that argb owns, so argb has to stay alive until the bitmap is
    // pointed at the scaled buffer or has been written.
    ImageBuffer bitmap = cropOf(argb.image, 4);
    ExportBuffer scaled;
    if (geometry_.scalingNeeded) {
      status("Scaling image...", 96);
      if (make_export_buffer(&scaled, roundedPixels(geometry_.output.height),
                             roundedPixels(geometry_.output.width), 4) != 0) {
        return fail("Could not allocate memory for scaling (Error %ld).", kExportMemoryError);
      }
      const OutputResampler resampler = chooseOutputResampler(
          job_->scaleQuality(), outputScaleRatio(bitmap, scaled.image), false);
      if (const int r = resampleArgb8888(resampler, bitmap, scaled.image); r != 0) {
        return fail("Could not scale image (Error %ld).", r);
      }
      // The bitmap moves to the scaled pixels first; only then may the buffer it was looking into
      // be freed.
      bitmap = scaled.image;
      argb = ExportBuffer{};
    }
    return write(bitmap, 32);
  }

  // ----- 16 bits
  bool sixteenBitRoute() {
    ImageBuffer& pixels = source_.pixels;
    const auto width = static_cast<uint32_t>(pixels.width);
    const auto height = static_cast<uint32_t>(pixels.height);
    // A single span over all samples is possible because run() has refused rows that are not
    // exactly width * 6 bytes long.
    const std::span<uint16_t> samples(static_cast<uint16_t*>(pixels.data),
                                      static_cast<size_t>(pixels.width * pixels.height * 3));
    if (geometry_.flipHorizontal) {
      status("Flipping image...", 90);
      if (const int r = rgb48_flip_horizontal(samples, width, height); r != 0) {
        return fail("Horizontal reflection of image failed (Error %ld).", r);
      }
    }
    if (geometry_.flipVertical) {
      status("Flopping image...", 92);
      if (const int r = rgb48_flip_vertical(samples, width, height); r != 0) {
        return fail("Vertical reflection of image failed (Error %ld).", r);
      }
    }
    // Only exact turns are made on the packed samples. With a straightening angle the main
    // rotation is left to planarPath(), which applies it as part of totalRotation; turning here
    // too would apply it twice.
    if (geometry_.adjustment == 0.0f && geometry_.mainRotation != 0.0f) {
      status("Rotating image...", 94);
      if (geometry_.mainRotation == 180.0f) {
        rgb48_rotate_180(samples, width, height);
      } else {
        const bool clockwise = geometry_.mainRotation == 90.0f;
        // A quarter turn exchanges the sides but keeps the byte count, so the old width and height
        // give the right size. A half turn needs no second buffer.
        std::shared_ptr<void> turned = packedRgb48Storage(pixels.width, pixels.height);
        if (!turned) {
          return fail(clockwise ? "Memory allocation failed for rotation (Error %d)."
                                : "Memory allocation failed for image transform (Error %d).",
                      -1);
        }
        const std::span<uint16_t> destination(static_cast<uint16_t*>(turned.get()), samples.size());
        if (clockwise) {
          rgb48_rotate_cw(samples, width, height, destination);
        } else {
          rgb48_rotate_ccw(samples, width, height, destination);
        }
        // The old storage is let go here, so samples must not be used after this. A 6000 x 4000
        // image is now 4000 wide and 6000 high, with rows of 24000 bytes.
        source_.storage = std::move(turned);
        pixels = {source_.storage.get(), pixels.width, pixels.height, pixels.height * 6};
      }
    }
    if (geometry_.adjustment != 0.0f || geometry_.scalingNeeded) return planarPath();
    return write(cropOf(pixels, 6), 48);
  }

  bool planarPath() {
    // Called before the planes are allocated: they take 12 bytes a pixel while the source still
    // holds its 6.
    job_->services()->dumpImagePreviewCache();
    ExportBuffer planes[3];
    for (ExportBuffer& plane : planes) {
      if (make_export_buffer(&plane, source_.pixels.height, source_.pixels.width, 4) != 0) {
        return fail("Memory allocation failed for image transform (Error %ld).",
                    kExportMemoryError);
      }
    }
    ImageBuffer views[3] = {planes[0].image, planes[1].image, planes[2].image};
    if (const int r = rgb16_to_planar_f3(source_.pixels, views[0], views[1], views[2]); r != 0) {
      return fail("Memory allocation failed for image transform (Error %ld).", r);
    }
    // The planes now hold the whole image, so the source goes before the rotation and scaling
    // buffers are made.
    releaseSource();
    if (geometry_.adjustment != 0.0f) {
      status("Rotating image...", 94);
      const bool high_quality = job_->scaleQuality() == kScalePlainHighQuality;
      // One plane at a time, each old plane freed as its rotated one takes its place, so only one
      // extra plane exists at any moment. Uncovered corners become 0.
      for (ExportBuffer& plane : planes) {
        ExportBuffer rotated;
        if (make_export_buffer(&rotated, roundedPixels(geometry_.oriented.height),
                               roundedPixels(geometry_.oriented.width), 4) != 0) {
          return fail("Could not allocate memory for rotation (Error %ld).", kExportMemoryError);
        }
        if (const int r =
                rotatePlanarf(plane.image, rotated.image,
                               clockwiseRadians(geometry_.totalRotation), 0.0f, high_quality);
            r != 0) {
          return fail("Image rotation failed (Error %ld).", r);
        }
        plane = std::move(rotated);
      }
    }
    // Taken again from the planes because a rotation has replaced the buffers the first views
    // described.
    for (int c = 0; c < 3; ++c) views[c] = planarCropOf(planes[c].image);
    if (geometry_.scalingNeeded) {
      status("Scaling image...", 96);
      // Taken from the profile the image was rendered in, so the resampler can work with the tone
      // curve of these samples.
      const float gamma = outputGamma(processor_.destProfile());
      for (int c = 0; c < 3; ++c) {
        ExportBuffer scaled;
        if (make_export_buffer(&scaled, roundedPixels(geometry_.output.height),
                               roundedPixels(geometry_.output.width), 4) != 0) {
          return fail("Could not allocate memory for scaling (Error %ld).", kExportMemoryError);
        }
        const OutputResampler resampler = chooseOutputResampler(
            job_->scaleQuality(), outputScaleRatio(views[c], scaled.image), true);
        if (const int r = resamplePlanarf(resampler, views[c], scaled.image, gamma); r != 0) {
          return fail("Could not scale image (Error %ld).", r);
        }
        // Replacing the plane frees the memory views[c] was looking into, so the view is renewed
        // at once. From here on it covers the whole scaled plane and the crop is already in it.
        planes[c] = std::move(scaled);
        views[c] = planes[c].image;
      }
    }
    ExportBuffer merged;
    // Sized from a view and not from a plane, since an unscaled crop is smaller than the plane it
    // lies in.
    if (make_export_buffer(&merged, views[0].height, views[0].width, 6) != 0) {
      return fail("Could not allocate memory for transform (Error %d).", -1);
    }
    // The three planes share their size and row bytes, cropped or not.
    if (const int r = planar_f3_to_rgb16(
            static_cast<uint64_t>(views[0].width), static_cast<uint64_t>(views[0].height),
            static_cast<uint64_t>(views[0].row_bytes),
            static_cast<uint64_t>(merged.image.row_bytes), static_cast<const float*>(views[0].data),
            static_cast<const float*>(views[1].data), static_cast<const float*>(views[2].data),
            static_cast<uint16_t*>(merged.image.data));
        r != 0) {
      return fail("Could not allocate memory for transform (Error %d).", r);
    }
    // The merged pixels no longer depend on the planes, so these are freed before the writer runs.
    for (ExportBuffer& plane : planes) plane = ExportBuffer{};
    return write(merged.image, 48);
  }

  // The result refers to the memory of the image passed in, cropped or not, so the owner of that
  // memory must outlive it.
  ImageBuffer cropOf(const ImageBuffer& image, int64_t bytes_per_pixel) const {
    if (!geometry_.cropActive) return image;
    return exportCropView(image, bytes_per_pixel, geometry_.crop);
  }

  // Must use the same shifted crop as the planar case of exportedSize(), or the size checked
  // before the render would differ from the one written.
  ImageBuffer planarCropOf(const ImageBuffer& plane) const {
    if (!geometry_.cropActive) return plane;
    return exportCropView(plane, 4, planarCrop(geometry_.crop));
  }

  // ----- writing
  bool write(const ImageBuffer& bitmap, int bits_per_pixel) {
    // Checked again on the pixels themselves, before any file is made: a document may learn its
    // size only as it is loaded.
    if (const auto refusal = exportSizeRefusal(job_->fileType(), bitmap.width, bitmap.height)) {
      return fail(*refusal, 0);
    }
    status("Exporting file...", 98);
    // Tells the user that metadata was asked for but cannot be written; the export itself goes on.
    if ((job_->embedEXIF() || job_->embedIPTC()) && job_->services()->exportMetadata() == nullptr) {
      status(kMetadataSkippedStatus, 98);
    }
    const std::optional<std::string>& requested = job_->outputFilePath();
    if (!requested) return failWrite(status_code(kWriterFileFailed));
    OutputFileClaim claim(*requested);
    if (!claim.ok()) {
      const WriterStatus cause = fileErrorStatus(claim.error());
      // The name could not be made, for a reason other than space: not a matter of disk space.
      if (claim.error() != 0 && cause == kWriterFileFailed) {
        return fail("Export failed. Check permissions and Save to Folder.", claim.error());
      }
      return failWrite(status_code(cause));
    }
    // The writer gets the claimed path, which can differ from the requested one when that name was
    // already in use.
    if (const int result = exportImageWithImageIO(bitmap, *job_, claim.path(), bits_per_pixel);
        result != 0) {
      return failWrite(result);
    }
    // Files here carry no type and creator codes.
    claim.keep();
    written_ = claim.path();
    existing_ = claim.existingPath();
    return true;
  }

  // Disk space is named only where the file system failed the file.
  bool failWrite(int result) {
    // The fixed texts below have no place for a number, so the code passed with them is not shown.
    // Only the last message prints it.
    if (result == kWriterFileFailed) {
      return fail("Export failed. Check disk space, permissions and Save to Folder.", result);
    }
    if (result == kWriterIoError || result == kWriterDiskFull || result == kWriterDirectoryFull) {
      return fail("Image file export failed, disk is full.", result);
    }
    if (result == kWriterFileTooLarge) {
      return fail(
          "Image file export failed: the file is larger than the file system of the Save to "
          "Folder takes.",
          result);
    }
    return fail("Image file export failed (Error %ld).", result);
  }

  JobImageProcessor& processor_;
  const std::shared_ptr<QVJobQueueItem>& job_;
  RenderedImage source_;
  JobGeometry geometry_;
  std::filesystem::path written_;
  std::optional<std::filesystem::path> existing_;
};

// Puts the new file in the place of the image it was made from and deletes that image's
// settings sidecars, beside it and in the settings folder (they describe the old pixels); the
// place of the result, or nullopt when the image could not be replaced.
std::optional<std::filesystem::path> replaceOriginal(const std::filesystem::path& written,
                                                      const std::filesystem::path& original) {
  // rename() puts the new file in place in one step, so the original's name never refers to a
  // partly written file. It fails across file systems; the new file then stays under its own name.
  if (!deletable(original) || ::rename(written.c_str(), original.c_str()) != 0) {
    return std::nullopt;
  }
  // Reached only after the rename has succeeded, so settings are not deleted while the image they
  // describe is still there.
  const std::filesystem::path folders[] = {original.parent_path(),
                                           original.parent_path() / kSettingsSubfolderName};
  for (const std::filesystem::path& folder : folders) {
    for (std::string_view extension : kFileSidecarExtensions) {
      // The extension is added to the full file name: photo.jpg has the sidecar photo.jpg.qmsf,
      // not photo.qmsf.
      const std::filesystem::path sidecar =
          folder / (original.filename().string() + "." + std::string(extension));
      if (::access(sidecar.c_str(), F_OK) == 0 && deletable(sidecar)) ::unlink(sidecar.c_str());
    }
  }
  return original;
}

// The notice of a job that did not replace an image the user kept open.
std::string keptOpenText(const std::filesystem::path& written,
                         const std::filesystem::path& original) {
  return "Saved as “" + written.filename().string() + "”: “" + original.filename().string() +
         "” was kept open.";
}

}  // namespace

JobGeometry jobGeometry(const QVSettings& settings, const JobImageDocument& document,
                         QVSize outputSize) {
  const bool custom = settings.useCustomOrientation();
  JobGeometry g;
  // -1 stands for no rotation chosen by the user and falls back to the document's own. A chosen
  // rotation replaces the raw one and is not added to it.
  g.mainRotation = custom ? settings.rotationDegrees() : -1.0f;
  if (g.mainRotation == -1.0f) g.mainRotation = document.rawRotationDegrees();
  g.adjustment = custom ? settings.rotationAdjustmentDegrees() : 0.0f;
  // Flips combine, unlike the rotation: a user flip on an image that is already flipped in the raw
  // file cancels out.
  g.flipHorizontal = (custom && settings.flipHorizontal()) != document.rawFlipHorizontal();
  g.flipVertical = (custom && settings.flipVertical()) != document.rawFlipVertical();
  // Flipping both ways equals a half turn, so it is folded into the rotation: 270 with both flips
  // becomes 90 with none.
  if (g.flipHorizontal && g.flipVertical) {
    g.flipHorizontal = g.flipVertical = false;
    g.mainRotation = normalised(g.mainRotation + 180.0f);
  }
  g.totalRotation = normalised(g.mainRotation + g.adjustment);
  g.oriented = getRotatedSize(document.imageSize(), g.totalRotation);
  if (settings.applyCrop()) {
    const QVRect r = settings.cropRect();
    g.crop = {r.x, r.y, r.width, r.height};
    // Holds the far edges to the image: x = 3000 with width 2000 in an image 4000 wide leaves
    // 1000. A crop that starts beyond the edge gets a negative size and is then treated as no
    // crop.
    if (r.x + r.width > g.oriented.width) g.crop.width = g.oriented.width - r.x;
    if (r.y + r.height > g.oriented.height) g.crop.height = g.oriented.height - r.y;
    g.cropActive = g.crop.width > 0 && g.crop.height > 0;
  }
  g.output = outputSize.width == 0 || outputSize.height == 0 ? g.oriented : outputSize;
  // The size to scale from is that of the crop when there is one. The comparison is exact and on
  // doubles, so a crop 1000.4 wide is resampled for an output of 1000.
  const QVSize reference = g.cropActive ? QVSize{g.crop.width, g.crop.height} : g.oriented;
  g.scalingNeeded = reference.width != g.output.width || reference.height != g.output.height;
  // Turning and then flipping equals flipping and then turning the other way, and the routes flip
  // first: 95 in total becomes 265. The adjustment keeps its sign because the routes only test it
  // against zero.
  if (g.flipHorizontal != g.flipVertical) {
    g.mainRotation = mirrored(g.mainRotation);
    g.totalRotation = mirrored(g.totalRotation);
  }
  return g;
}

// Repeats the rounding and cropping of the JobRun routes without pixels, so a change to either
// must be made in both.
ExportedSize exportedSize(const JobGeometry& geometry, bool sixteenBit) {
  if (geometry.scalingNeeded) {
    return {roundedPixels(geometry.output.width), roundedPixels(geometry.output.height)};
  }
  // Quarter turns are exact, so every route's turned image has the rounded size.
  const int64_t width = roundedPixels(geometry.oriented.width);
  const int64_t height = roundedPixels(geometry.oriented.height);
  if (!geometry.cropActive) return {width, height};
  const bool planar = sixteenBit && geometry.adjustment != 0.0f;
  const ExportCropRect rect =
      exportCropRect(width, height, planar ? planarCrop(geometry.crop) : geometry.crop);
  return {rect.width, rect.height};
}

float outputGamma(const IccProfile* profile) {
  double gamma = 0;
  LcmsProfileHandle lcms = icc_profile_open(profile, nullptr);
  if (lcms) {
    // The first curve that can be read decides; red is not tried after a grey curve whose estimate
    // fails. cmsEstimateGamma reports failure as a negative number, which max() turns into 0 and
    // so into the default. The curve belongs to the open profile and is not freed here.
    for (cmsTagSignature tag : {cmsSigGrayTRCTag, cmsSigRedTRCTag}) {
      if (!cmsIsTag(lcms.get(), tag)) continue;
      const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(lcms.get(), tag));
      if (curve == nullptr) continue;
      gamma = std::max(cmsEstimateGamma(curve, 0.01), 0.0);
      break;
    }
  }
  return gamma == 0 ? kDefaultGamma : static_cast<float>(gamma);
}

std::string messageWithCode(std::string_view message, long code) {
  std::string text(message);
  // Plain text replacement of the first match, not formatting, so other percent signs are
  // harmless. "(Error %ld)" with -1 becomes "(Error -1)", and a message with neither form is
  // returned unchanged.
  for (std::string_view conversion : {"%ld", "%d"}) {
    const size_t at = text.find(conversion);
    if (at != std::string::npos) return text.replace(at, conversion.size(), std::to_string(code));
  }
  return text;
}

bool processJob(JobImageProcessor& processor, const std::shared_ptr<QVJobQueueItem>& job) {
  // Comes first so that whatever the processor reports from here on lands on this job's row.
  processor.setProcessingJob(job);
  if (!job->settings() || !job->imageDocument()) {
    job->setStatus("Processing job has invalid settings.", 0, true);
    return false;
  }
  processor.setImageDocument(job->imageDocument());
  processor.setSettings(*job->settings());
  if (job->fileType() == kExportJpeg2000) processor.overrideOutputProfileToSRGBForJPEG2000();

  std::filesystem::path location;
  bool written = false;
  std::optional<std::string> keptOpenNotice;
  {
    // The block ends the run, and with it any pixels it still holds, before the document is
    // released and another application is started.
    JobRun run(processor, job);
    written = run.run();
    if (written) {
      location = run.writtenPath();
      if (run.existingPath() && job->shouldOverwriteOriginal()) {
        // When the original cannot be replaced, or the user keeps it open, the new file keeps
        // its numbered name, and that file is the one to open.
        const std::filesystem::path& original = *run.existingPath();
        std::optional<std::filesystem::path> replaced;
        // The service decides whether the replacement may run. A false result means the image was
        // kept open, which becomes a notice; a replacement that ran but failed just leaves the
        // location at the new file.
        if (job->services()->replaceImageFile(
                original, [&] { replaced = replaceOriginal(location, original); })) {
          location = replaced.value_or(location);
        } else {
          keptOpenNotice = keptOpenText(location, original);
        }
      }
    }
  }
  if (written) {
    // Its row tells what the develop did in place of what the settings asked.
    std::vector<std::string> notices = processor.notices();
    // Put first, so the name the file was saved under precedes the develop's remarks.
    if (keptOpenNotice) notices.insert(notices.begin(), *keptOpenNotice);
    std::string text;
    for (const std::string& notice : notices) text += (text.empty() ? "" : "; ") + notice;
    if (!text.empty()) job->setNotice(std::move(text));
  }
  processor.setImageDocument(nullptr);
  // Opened last, once the location is final: the original's path after a replacement, otherwise
  // the claimed one.
  if (written && job->openWithAppPath())
    job->services()->openFile(location, *job->openWithAppPath());
  return written;
}
