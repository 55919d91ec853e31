/*
 * Picks a writer from the job's file type and runs the steps of an export in order, each stopping
 * at the first failure it reports. exportImageWithImageIO only routes; each route resolves the
 * output profile, fetches the metadata steps if the job wants them, writes the file, and sets the
 * tags last, on the file that is now at its path. The routes differ in when metadata is made:
 * native files are written first and merged into afterwards, JPEG XL needs its blocks before
 * encoding, and the platform route does both. Codes private to a writer or encoder are narrowed to
 * the shared statuses before they leave, while codes from the metadata steps pass through
 * unchanged.
 */
#include "export/writer_dispatch.h"

#include <sys/xattr.h>

#include <chrono>
#include <new>
#include <optional>

#include "export/export_buffer.h"
#include "export/export_metadata.h"
#include "export/export_services.h"
#include "export/job_queue_item.h"
#include "export/jpeg_writer.h"
#include "export/jxl_writer.h"
#include "export/pending_file.h"
#include "export/png_writer.h"
#include "export/psd_writer.h"
#include "export/tiff_writer.h"
#include "export/writer_support.h"
#include "platform/icc/icc_profile.h"
#include "platform/imageio/heic_encoder.h"
#include "platform/imageio/jp2_encoder.h"
#include "settings/qv_settings.h"

namespace {

constexpr int kSRGBColorSpace = 1;
constexpr int kUncalibratedColorSpace = 65535;

// Either flag is enough to run the metadata steps; the steps get the job itself through the
// request and can read the separate flags there.
bool wantsMetadata(const QVJobQueueItem& job) { return job.embedEXIF() || job.embedIPTC(); }

// Gathers what the metadata steps need about one export. The request keeps a bare pointer to the
// job, so the job must outlive it.
ExportMetadataRequest metadataRequest(const ImageBuffer& buffer, const QVJobQueueItem& job,
                                       const std::filesystem::path& path) {
  ExportMetadataRequest request;
  request.job = &job;
  request.path = path;
  request.width = buffer.width;
  request.height = buffer.height;
  // The handle returned here is a temporary that lives until the end of this statement, which is
  // long enough for the description to be read.
  request.exifColorSpace = exifColorSpaceFor(exportOutputProfile(job).get());
  // The moment is taken when the request is built: after the pixels are written on the native
  // route, before encoding on the other two.
  request.exportMoment = std::chrono::system_clock::now();
  return request;
}

// The metadata steps; without them (job processing says so in the job's status) the file is
// written without metadata.
ExportMetadata* metadataSteps(const QVJobQueueItem& job) {
  return job.services()->exportMetadata();
}

// A job without tag names leaves the attribute untouched. The result of setFileTagNames is dropped
// on purpose of the flow here: a file system that refuses the attribute does not turn a written
// export into a failed one.
void setFinderTags(const QVJobQueueItem& job, const std::filesystem::path& path) {
  if (job.spotlightTagNames()) setFileTagNames(path, *job.spotlightTagNames());
}

// Opening, writing and committing are chained, so the commit is reached only after every byte was
// accepted. Whichever step fails, writerFailure reads the cause from the same PendingFile, which
// therefore has to be still alive at that point.
int writeWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  PendingFile file(path);
  if (!file.ok() || !writeBytes(file.stream(), bytes.data(), bytes.size()) || !file.commit()) {
    return writerFailure(file);
  }
  return 0;
}

// The encoders work in memory: their failures are never the file's.
int encoderResult(EncodeStatus code) {
  return code == kEncodeOk ? 0 : status_code(kWriterImageFailed);
}

// A PSD write's status as the export's: its failed file names no cause.
int psdResult(int code) {
  // These two codes must be caught before writerResult, which does not know PSD codes and would
  // report them as an image failure. A result mapped here can go through writerResult again
  // unchanged, as happens on the native route.
  if (code == psdStatusCode(kPsdWriteFailed) || code == psdStatusCode(kPsdCannotOpen)) {
    return status_code(kWriterFileFailed);
  }
  return writerResult(code);
}

}  // namespace

// The handle owns a reference in each case: the job's own profile is only borrowed, so it is
// retained before being wrapped. Disabled processing is tested first and wins even over a profile
// set on the job; a job without settings counts as processing enabled.
IccProfileHandle exportOutputProfile(const QVJobQueueItem& job) {
  if (job.settings() && job.settings()->processingDisabled()) return nullptr;
  const IccProfile* profile = job.outputProfile();
  return profile != nullptr ? icc_profile_retain(profile) : job.services()->globalOutputProfile();
}

int exifColorSpaceFor(const IccProfile* profile) {
  const std::optional<std::string> description = icc_profile_description(profile);
  // The length test makes a bare "sRGB" count as uncalibrated, while "sRGB IEC61966-2.1" gives 1.
  // The comparison is case-sensitive and looks only at the first four characters.
  if (description && description->size() > 4 && description->compare(0, 4, "sRGB") == 0) {
    return kSRGBColorSpace;
  }
  return kUncalibratedColorSpace;
}

int exportImageWithImageIO(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel) {
  switch (job.fileType()) {
    case kExportJxlLossless:
    case kExportJxlNearLossless:
    case kExportJxlLossy:
      return exportImageWithJxlLib(buffer, job, path, bitsPerPixel);
    case kExportTiff:
    case kExportJpegSmaller:
    case kExportJpegFaster:
    case kExportPng:
    case kExportPhotoshopLarge:
      return exportImageWithNativeLib(buffer, job, path, bitsPerPixel);
    // PSD, HEIC and JPEG 2000 arrive here together with types nobody handles; the platform route
    // sorts out the latter itself and answers kWriterNoWriter.
    default:
      return exportImageWithPlatformWriter(buffer, job, path, bitsPerPixel);
  }
}

int exportImageWithNativeLib(const ImageBuffer& buffer, const QVJobQueueItem& job,
                             const std::filesystem::path& path, int bitsPerPixel) {
  // Keeps the profile referenced for the whole function, since the writers below get only the bare
  // pointer.
  const IccProfileHandle kept = exportOutputProfile(job);
  const IccProfile* profile = kept.get();
  int result = 0;
  switch (job.fileType()) {
    case kExportTiff:
      result = exportImageWithLibTIFF(buffer, job, path, bitsPerPixel, profile);
      break;
    case kExportPng:
      result = exportImageWithLibPNG(buffer, job, path, bitsPerPixel, profile);
      break;
    case kExportJpegFaster:
      result = exportImageWithLibJPEG(buffer, job, path, bitsPerPixel, profile);
      break;
    case kExportJpegSmaller:
      result = exportImageWithJPEGLI(buffer, job, path, bitsPerPixel, profile);
      break;
    case kExportPhotoshopLarge:
      result = psdResult(exportImageWithCustomPSD(buffer, job, path, bitsPerPixel, profile, true));
      break;
    default:
      return status_code(kWriterNoWriter);
  }
  // Metadata is merged into the finished file, so a failed write has to return before the merge
  // tries to open it.
  if (result != 0) return writerResult(result);
  if (wantsMetadata(job)) {
    if (ExportMetadata* steps = metadataSteps(job)) {
      const int merged = steps->mergeIntoNativeFile(metadataRequest(buffer, job, path));
      // A failed merge is returned as it is, without writerResult, and the tags are then not set
      // although the image itself was written.
      if (merged != 0) return merged;
    }
  }
  setFinderTags(job, path);
  return 0;
}

int exportImageWithJxlLib(const ImageBuffer& buffer, const QVJobQueueItem& job,
                          const std::filesystem::path& path, int bitsPerPixel) {
  const IccProfileHandle profile = exportOutputProfile(job);
  const int compression = jxlCompressionTypeFor(job.fileType());
  // Stays empty when the job wants no metadata or no steps are installed; the encoder call below
  // is the same in both cases.
  MetadataBlocks blocks;
  if (wantsMetadata(job)) {
    if (ExportMetadata* steps = metadataSteps(job)) {
      const int prepared = steps->jpegXlMetadata(metadataRequest(buffer, job, path), &blocks);
      // Returning here comes before the encoder is called, so failed preparation never starts a
      // file.
      if (prepared != 0) return prepared;
    }
  }
  if (const int written = exportImageWithJPEG_XL(buffer, job, path, bitsPerPixel, profile.get(),
                                                 compression, blocks.exif, {}, blocks.xmp);
      written != 0) {
    return writerResult(written);
  }
  setFinderTags(job, path);
  return 0;
}

int exportImageWithPlatformWriter(const ImageBuffer& buffer, const QVJobQueueItem& job,
                                  const std::filesystem::path& path, int bitsPerPixel) {
  const QVExportFileType type = job.fileType();
  // Checked before any profile or pixel work, because the default case of exportImageWithImageIO
  // sends unknown types here.
  if (type != kExportPhotoshop && type != kExportHeic && type != kExportJpeg2000) {
    return status_code(kWriterNoWriter);
  }
  IccProfileHandle profile = exportOutputProfile(job);
  // JPEG 2000 jobs are rendered in sRGB whatever their output profile: the file is tagged with
  // the profile its pixels are in.
  if (type == kExportJpeg2000 && profile) {
    // Replaced only when there is a profile at all: with processing disabled the handle is null
    // and the file stays untagged. If the services have no sRGB profile to give, one is built.
    profile = icc_profile_retain(job.services()->sRGB_Profile());
    if (!profile) profile = icc_profile_create_srgb();
  }
  const std::optional<ExportImage> image =
      cgImageForExportFromBuffer(&buffer, profile.get(), bitsPerPixel);
  // Both a failed conversion and an image the encoders cannot take end here, before the metadata
  // steps run or a file is begun.
  if (!image || !encodable_image(image->pixels, image->bits_per_pixel))
    return status_code(kWriterImageFailed);

  const ExportMetadataRequest request = metadataRequest(buffer, job, path);
  ExportMetadata* steps = wantsMetadata(job) ? metadataSteps(job) : nullptr;
  MetadataBlocks blocks;
  // These blocks serve HEIC (EXIF and XMP) and JPEG 2000 (XMP only). The PSD writer takes none, so
  // a PSD depends on the merge after writing.
  if (steps != nullptr) blocks = steps->platformProperties(request);
  // The job's quality counts in 1024ths: 1024 becomes 1.0 and 512 becomes 0.5.
  const float quality = static_cast<float>(job.jpegQuality()) / 1024.0f;

  if (type == kExportPhotoshop) {
    const int written = psdResult(psdStatusCode(write_psd_image(
        path, image->pixels, image->bits_per_component, image->icc_profile, false)));
    if (written != 0) return written;
  } else {
    std::vector<uint8_t> encoded;
    const EncodeStatus made =
        type == kExportHeic
            ? encode_heic(image->pixels, image->bits_per_pixel, quality, image->icc_profile,
                          blocks.exif, blocks.xmp, &encoded)
            : encode_jpeg2000(image->pixels, image->bits_per_pixel, quality, image->icc_profile,
                              job.resolution(), blocks.xmp, &encoded);
    // Encoding is complete in memory before the path is touched, so an encoder failure leaves
    // nothing to clean up on disk.
    if (made != kEncodeOk) return encoderResult(made);
    try {
      if (const int written = writeWholeFile(path, encoded); written != 0) return written;
    } catch (const std::bad_alloc&) {
      return status_code(kWriterImageFailed);
    }
  }
  // Uses the same request as platformProperties, so both see one export moment. Unlike the native
  // merge, its outcome does not change the status returned.
  if (steps != nullptr) steps->mergeIntoPlatformFile(request);
  setFinderTags(job, path);
  return 0;
}

// Names {"red", "work"} are stored as "red,work". Flag 0 lets setxattr create the attribute or
// replace an earlier one, so the list is replaced and not added to; an empty list stores an empty
// value.
bool setFileTagNames(const std::filesystem::path& path, const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ',';
    joined += name;
  }
  return ::setxattr(path.c_str(), "user.xdg.tags", joined.data(), joined.size(), 0) == 0;
}
