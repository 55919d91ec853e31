#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "export/export_formats.h"
#include "export/export_geometry.h"

class JobImageDocument;
class JobImageProcessor;
class QVJobQueueItem;
class QVSettings;
struct IccProfile;

// Turning one export job into a finished file on the job worker: render the image with the
// job's settings, orient it (raw and user flips, quarter turns, straightening), crop it, scale
// it to the output size, narrow it to 8 bits when asked, claim a file name that overwrites
// nothing and hand the pixels to the writer dispatch; then replace the source image when the
// job says so and open the result in the chosen application. Progress and errors go to the
// job's row.

// The orientation, crop and size of a job, computed once before any pixel is touched.
struct JobGeometry {
  float mainRotation = 0;   // 0, 90, 180 or 270, clockwise, mirrored when one flip remains
  float adjustment = 0;     // straightening, clockwise
  float totalRotation = 0;  // main + adjustment in [0, 360), mirrored likewise
  bool flipHorizontal = false;
  bool flipVertical = false;
  QVSize oriented;  // the image's size after the turn (rw, rh)
  bool cropActive = false;
  ExportCrop crop;  // in the oriented image, lower-left origin, far edges held to it
  QVSize output;    // (ow, oh)
  bool scalingNeeded = false;
};

JobGeometry jobGeometry(const QVSettings& settings, const JobImageDocument& document,
                         QVSize outputSize);

// The width and height of the image a job hands to its writer, from its geometry alone: the
// 16-bit route crops a straightened image a little differently.
struct ExportedSize {
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const ExportedSize&) const = default;
};
ExportedSize exportedSize(const JobGeometry& geometry, bool sixteenBit);

// The gamma of a profile's grey (else red) tone curve, for shrinking in linear light; 2.2 when
// there is no profile, curve or estimate.
float outputGamma(const IccProfile* profile);

// A message with its error number in place of the "%d" or "%ld" it holds.
std::string messageWithCode(std::string_view message, long code);

// YES (true) when the file was written; the job then shows the notices of its develop, when
// there are any (setNotice). Runs on the job worker with the queue's processor, whose cancel
// request the worker has cleared as it took the job.
bool processJob(JobImageProcessor& processor, const std::shared_ptr<QVJobQueueItem>& job);
