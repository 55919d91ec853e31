/*
 * Puts into words why a file could not be loaded, opened or developed. Each entry point first
 * checks that the file's size can be read, then looks for findings from the most specific to the
 * most general, and the first match is the answer. Findings travel as refusal fields, recorded by
 * the raw decoder or made from a standard image's defect, and one function turns them into a
 * sentence. When the caller has no image record, the file is opened again to obtain one. The two
 * message functions at the end only wrap the resulting reason.
 */
#include "engine/load_failure.h"

#include <cctype>
#include <optional>
#include <string>
#include <system_error>

#include "engine/develop_memory.h"
#include "engine/processor.h"
#include "platform/foundation/grouped_digits.h"
#include "platform/foundation/machine_memory.h"
#include "rawdecoder/dng_bridge/dng_opcode_lists.h"
#include "rawdecoder/eip_package.h"
#include "rawdecoder/loaders/memory_failure.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/raw_data_extent.h"

namespace {

constexpr const char* kLoadFailed = "Loading of image file failed";

// One past the last byte the record's raw data tables point at in the file; an EIP member's
// offsets count from the member's start.
std::optional<RawDataEnd> recordedRawDataEnd(const _QVImageInfo& info) {
  // With a member starting at byte 1,000, a table ending at 5,000 inside it ends at 6,000 of the
  // package, which is the figure to compare with the file's size.
  std::optional<RawDataEnd> furthest = recorded_raw_data_end(info);
  if (furthest && info.phase_one.phase_one_eip_offset > 0)
    furthest->end += static_cast<uint64_t>(info.phase_one.phase_one_eip_offset);
  return furthest;
}

// Completes the truncation sentence after its byte count, so the verb has to agree with the table
// named.
const char* needing(RawDataTable table) {
  switch (table) {
    case RawDataTable::kStrips:
      return "the strips need";
    case RawDataTable::kTiles:
      return "the tiles need";
    case RawDataTable::kData:
      break;
  }
  return "it needs";
}

// Why the file itself cannot be read; none when its size can be.
std::optional<std::string> unreadableFileReason(const std::filesystem::path& file,
                                                uintmax_t& size) {
  // The error-code overloads keep a missing or locked file from throwing. The size means something
  // only when this function returns no reason, so callers test the result before using it.
  std::error_code ec;
  size = std::filesystem::file_size(file, ec);
  if (ec == std::errc::no_such_file_or_directory) return "no such file";
  // A folder may show as an error of the size query or only through the second query. That query
  // writes the same error code, so its own failure is caught by the next test.
  if (ec == std::errc::is_a_directory || (!ec && std::filesystem::is_directory(file, ec)))
    return "it is a folder, not a file";
  if (ec) return "the file cannot be read";
  return std::nullopt;
}

// A standard image's reader names its own cut, with its format, in the refusal.
std::optional<std::string> truncationOf(uintmax_t size, const _QVImageInfo& info) {
  if (info.is_standard_image) return std::nullopt;
  // This flag comes without a known end, so the sentence can name only where the file stops. It is
  // tested before the tables, which may lie within the file even then.
  if (info.coded_data_past_end)
    return "the file is truncated: the raw data ends at byte " + groupedDigits(size) +
           ", before its last coded row";
  const auto end = recordedRawDataEnd(info);
  // The end is one past the last byte, so an end equal to the size still fits. A file of 900 bytes
  // whose strips end at 1,000 reads "ends at byte 900 of the 1,000 the strips need".
  if (!end || end->end <= size) return std::nullopt;
  return "the file is truncated: the raw data ends at byte " + groupedDigits(size) + " of the " +
         groupedDigits(end->end) + " " + needing(end->table);
}

// The detail with the part of the file it tells of: "whose strip 10 starts inside its header".
std::string detailOf(const RefusalFields& refusal) {
  if (!refusal.part) return refusal.detail;
  std::string detail = std::string("whose ") + refusal.part + " " +
                       std::to_string(refusal.part_index) + " " + refusal.detail;
  if (refusal.part_line_known) detail += " at line " + std::to_string(refusal.part_line);
  return detail;
}

// The reason the opening recorded, naming the format; none when it recorded none.
std::optional<std::string> refusalOf(uintmax_t size, const RefusalFields& refusal) {
  // Answered before the test below, because a memory refusal needs neither a format nor a detail.
  if (refusal.reason == RefusalReason::kOutOfMemory)
    return developMemorySentence(refusal.needed_bytes, foundation::memory_ceiling());
  // A refusal lacking its format or detail cannot make a sentence, so it counts as none and the
  // callers go on to their more general reasons.
  if (refusal.reason == RefusalReason::kNone || !refusal.format || !refusal.detail)
    return std::nullopt;
  const std::string format = refusal.format;
  const std::string detail = detailOf(refusal);
  switch (refusal.reason) {
    case RefusalReason::kTruncated:
    case RefusalReason::kTruncatedAtLeast:
      // Byte counts appear only when the need exceeds the size: 1,000 needed of 900 gives "ends at
      // byte 900 of the 1,000 it needs". A need of 0, or one the file meets, would contradict the
      // claim, so the detail is used instead.
      if (refusal.needed_bytes > size)
        return "the file is truncated: " + format + " whose data ends at byte " +
               groupedDigits(size) +
               (refusal.reason == RefusalReason::kTruncatedAtLeast ? " of at least " : " of the ") +
               groupedDigits(refusal.needed_bytes) + " it needs";
      return "the file is truncated: " + format + " " + detail;
    case RefusalReason::kNoImageData:
      return "it holds no image data: " + format + " " + detail;
    case RefusalReason::kNoDecoder:
      // The order is reversed because this detail opens the sentence itself and the format follows
      // as an addition.
      return detail + ": " + format;
    case RefusalReason::kFormNotDecoded:
      if (refusal.needed_bytes > 0)
        return "the file is in a form this program does not decode: " + detail +
               " (its decoder needs about " + memorySize(refusal.needed_bytes, true) + ")";
      return "the file is in a form this program does not decode: " + detail;
    case RefusalReason::kTooLarge:
      return "the image is too large: " + format + " " + detail;
    case RefusalReason::kBeyondData:
      return "the frame is beyond its data: " + format + " " + detail;
    case RefusalReason::kDamaged:
      // As with truncation, the sizes are quoted only when they show a shortfall; a defect passed
      // on with a need of 0 gets the plain sentence.
      if (refusal.needed_bytes > size)
        return "the file is damaged: " + format + " " + detail + " (it needs at least " +
               groupedDigits(refusal.needed_bytes) + " bytes, the file has " + groupedDigits(size) +
               ")";
      return "the file is damaged: " + format + " " + detail;
    case RefusalReason::kNone:
    case RefusalReason::kOutOfMemory:
      break;
  }
  return std::nullopt;
}

// What the raw decoder's opening records of the file, opened as the document opens it: an EIP
// package by its name, any other file as a plain one, also a file named as a package that holds
// no zip archive.
struct RawOpening {
  RefusalFields refusal;
  // A TIFF whose directories may hold a camera's raw data, and not a DNG.
  bool camera_tiff = false;
};

// Opens the file only for what the opening leaves in the record; the status of the plain opening
// is ignored. The record is cleared before use, reset between the two attempts so that the first
// leaves nothing behind, and released before returning.
RawOpening openedByRawDecoder(const std::filesystem::path& file) {
  _QVImageInfo info;
  clear_image_info(&info);
  std::string extension = file.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // plain char can hold for bytes outside ASCII.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A file with another extension starts with the very status the package opener gives for a file
  // that is no package, so a single test below sends both to the plain opening.
  const int status = extension == ".eip" ? open_eip_package(file.c_str(), &info, 0, 0, 0, 0, 0)
                                         : status_code(kStatusNotEipPackage);
  if (status == status_code(kStatusNotEipPackage)) {
    reset_image_info(&info);
    open_raw_image(file.c_str(), &info, 0, false, 0, 0, 0, 0);
  }
  // Both values are taken out before the release, after which the record must not be read.
  const RawOpening opening{info.refusal, !info.tiff_holds_no_raw_data && !info.dng.is_dng};
  release_image_info(&info);
  return opening;
}

// What the file's own opening records about it, when it is a raw file or package this program
// recognises but cannot load, or a standard image cut short.
std::optional<std::string> recognisedRefusal(const std::filesystem::path& file, uintmax_t size,
                                             const RawOpening& opening) {
  // The raw decoder's finding comes first; the file is examined as a standard image only when that
  // yields no sentence.
  if (auto refused = refusalOf(size, opening.refusal)) return refused;
  if (const auto seen = image_source_refusal(file))
    if (const auto standard = standardImageRefusal(*seen)) return refusalOf(size, *standard);
  return std::nullopt;
}

// "whose header declares more than the 1,073,741,824 pixels this program decodes".
const char* tooManyPixelsDetail() {
  // The string is static because the refusal keeps only a character pointer; a local one would
  // leave that pointer dangling.
  static const std::string detail = "whose header declares more than the " +
                                    groupedDigits(kMaxStandardImagePixels) +
                                    " pixels this program decodes";
  return detail.c_str();
}

// Each phrase is shaped for its place in the sentence. Those beginning with "whose" or "with"
// follow the format name, those beginning with a verb also follow a block such as "whose strip
// 10", and the unexplained one starts the sentence. Null means there is no fixed phrase.
const char* defectDetail(ImageSourceDefect defect) {
  switch (defect) {
    case ImageSourceDefect::kTooManyPixels:
      return tooManyPixelsDetail();
    case ImageSourceDefect::kFrameBeyondItsData:
      return "whose header declares a frame larger than its coded data can make";
    case ImageSourceDefect::kFrameSmallerThanItsPicture:
      return "whose header declares a frame smaller than the picture its coded data make";
    case ImageSourceDefect::kUnreadableData:
      return "whose data holds no picture its decoder can read";
    case ImageSourceDefect::kBlockInsideHeader:
      return "starts inside its header";
    case ImageSourceDefect::kBlockInsideDirectory:
      return "starts inside one of its directories";
    case ImageSourceDefect::kCodedDataEndEarly:
      return "whose coded data end before its frame is whole";
    case ImageSourceDefect::kIndexPastPalette:
      return "whose pixels name colours past the end of its palette";
    case ImageSourceDefect::kHeaderOutOfRange:
      return "whose header holds values its format does not allow";
    case ImageSourceDefect::kDataPastFrame:
      return "whose coded data reach past the edge of its frame";
    case ImageSourceDefect::kNoFrame:
      return "with no frame";
    case ImageSourceDefect::kCodedDataRejected:
      return "holds coded data its decoder rejects";
    case ImageSourceDefect::kJpegTablesRejected:
      return "whose JPEG tables hold data its decoder rejects";
    case ImageSourceDefect::kJpegDataUnlikeDirectory:
      return "holds JPEG data its directory's fields do not describe";
    case ImageSourceDefect::kUnexplained:
      return "its image data is damaged or in a form this program does not decode";
    case ImageSourceDefect::kFormNotDecoded:
    case ImageSourceDefect::kNone:
      break;
  }
  return nullptr;
}

// The name of a block of image data a defect is found in; none for a defect of the whole file.
const char* blockName(ImageDataBlock block) {
  // Null makes the detail stand without a block, and the index passed beside it is then not used.
  switch (block) {
    case ImageDataBlock::kStrip:
      return "strip";
    case ImageDataBlock::kTile:
      return "tile";
    case ImageDataBlock::kNone:
      break;
  }
  return nullptr;
}

// Defects of content share the answer "damaged". The no-defect case would end there too, so the
// caller has to rule it out beforehand.
RefusalReason refusalReason(ImageSourceDefect defect) {
  switch (defect) {
    case ImageSourceDefect::kTooManyPixels:
      return RefusalReason::kTooLarge;
    case ImageSourceDefect::kFrameBeyondItsData:
      return RefusalReason::kBeyondData;
    case ImageSourceDefect::kFormNotDecoded:
      return RefusalReason::kFormNotDecoded;
    case ImageSourceDefect::kNoFrame:
      return RefusalReason::kNoImageData;
    // Nothing known of the file: the sentence says it may be either.
    case ImageSourceDefect::kUnexplained:
      return RefusalReason::kNoDecoder;
    case ImageSourceDefect::kFrameSmallerThanItsPicture:
    case ImageSourceDefect::kUnreadableData:
    case ImageSourceDefect::kBlockInsideHeader:
    case ImageSourceDefect::kBlockInsideDirectory:
    case ImageSourceDefect::kCodedDataEndEarly:
    case ImageSourceDefect::kIndexPastPalette:
    case ImageSourceDefect::kHeaderOutOfRange:
    case ImageSourceDefect::kDataPastFrame:
    case ImageSourceDefect::kCodedDataRejected:
    case ImageSourceDefect::kJpegTablesRejected:
    case ImageSourceDefect::kJpegDataUnlikeDirectory:
    case ImageSourceDefect::kNone:
      break;
  }
  return RefusalReason::kDamaged;
}

// The status says memory ran out, or it is the number the record's memory failure shows.
bool ranOutOfMemory(int32_t status, const _QVImageInfo& info) {
  // A memory failure in the record counts only if its shown number is the status being reported; a
  // record that holds one while the load ended with another status is not blamed on memory.
  return is_memory_failure(status) ||
         (is_memory_failure(info.error_code) && shown_failure_number(info.error_code) == status);
}

}  // namespace

std::optional<RefusalFields> standardImageRefusal(const ImageSourceProperties& seen) {
  const char* format = image_source_format_name(seen.type);
  // Truncation is tested before the defect, so a file with both is reported as cut short. The
  // needed size may be only a lower bound, which the reason keeps apart so that the sentence can
  // say "at least".
  if (seen.truncated)
    return RefusalFields{
        seen.needed_at_least ? RefusalReason::kTruncatedAtLeast : RefusalReason::kTruncated, format,
        "whose image data stops short of what its header declares", seen.needed_bytes};
  if (seen.defect == ImageSourceDefect::kNone) return std::nullopt;
  // The undecoded form brings its own description and its decoder's memory need, where other
  // defects use a fixed phrase.
  if (seen.defect == ImageSourceDefect::kFormNotDecoded)
    return RefusalFields(RefusalReason::kFormNotDecoded, format, seen.undecoded_form,
                         seen.undecoded_form_memory);
  return RefusalFields(refusalReason(seen.defect), format, defectDetail(seen.defect), 0,
                       blockName(seen.defective_block), seen.defective_block_index,
                       seen.defective_line.has_value(), seen.defective_line.value_or(0));
}

// The order of the tests decides the answer: findings about this file come before the status, and
// the last sentence catches whatever is left. Moving a general test up would hide a more exact
// reason.
std::string loadFailureReason(const std::filesystem::path& file, int32_t status,
                              const _QVImageInfo& info) {
  uintmax_t size = 0;
  if (auto unreadable = unreadableFileReason(file, size)) return *unreadable;
  // The size can be readable while the contents are not, for instance without read permission, so
  // the probe above does not cover this status.
  if (status == kStatusCannotOpenFile) return "the file cannot be read";
  // A file cut short or refused at its opening gives no pixels, whatever memory the load found.
  if (auto cut = truncationOf(size, info)) return *cut;
  if (auto refused = refusalOf(size, info.refusal)) return *refused;
  if (ranOutOfMemory(status, info)) return "there is not enough memory to load it";
  if (status == kStatusNotIdentified)
    return "the file is not an image or raw format this program reads";
  if (status == dng_opcode_status_code(kDngOpcodeToolkitFailure))
    return "a DNG opcode list of the file cannot be applied to its image data";
  // With neither a raw loader chosen nor a standard image recognised, nothing could have decoded
  // the pixels, so damage is not suggested here.
  if (!info.load_raw && !info.is_standard_image)
    return "its image data is in a format this program does not decode";
  return "its image data is damaged or in a form this program does not decode";
}

// Serves callers that have only a path and the kind of name it was opened under, and gets its
// findings by running the raw decoder's opening again.
std::string openFailureReason(const std::filesystem::path& file, OpenedName name) {
  uintmax_t size = 0;
  if (auto unreadable = unreadableFileReason(file, size)) return *unreadable;
  const RawOpening opening = openedByRawDecoder(file);
  if (auto refused = recognisedRefusal(file, size, opening)) return *refused;
  // All three conditions are needed: the name promises a raw file, the opening did not rule out
  // camera data, and the contents are a TIFF.
  if (name == OpenedName::kCameraRawName && opening.camera_tiff &&
      image_source_file_type(file) == ImageSourceType::kTIFF)
    return "it is a TIFF file this program does not open under a raw file's name";
  // The record of the opening above is already released, so the general function gets a freshly
  // cleared one together with the not-identified status.
  _QVImageInfo none;
  clear_image_info(&none);
  return loadFailureReason(file, status_code(kStatusNotIdentified), none);
}

// Here an empty result means no objection was found. An unreadable file also gives none, since
// this function judges only the pixels.
std::optional<std::string> pixelRefusalReason(const std::filesystem::path& file,
                                              const _QVImageInfo& info) {
  uintmax_t size = 0;
  if (unreadableFileReason(file, size)) return std::nullopt;
  if (auto cut = truncationOf(size, info)) return cut;
  if (auto refused = refusalOf(size, info.refusal)) return refused;
  // The least a develop of the frame needs, without the render's scratch its settings may add.
  if (const auto beyond = developMemoryRefusal(info, 0)) return refusalOf(size, *beyond);
  return std::nullopt;
}

// Gives two lines: the general failure with its status, then the quoted file name without its
// folder, the reason and a full stop. The reasons themselves therefore end without one.
std::string loadFailureMessage(const std::filesystem::path& file, int32_t status,
                               const _QVImageInfo& info) {
  return processorErrorMessage(kLoadFailed, status) + "\n\"" + file.filename().string() +
         "\": " + loadFailureReason(file, status, info) + ".";
}

// Keeps everything on one line by placing the reason inside the failure text, and leaves out the
// file name.
std::string loadFailureLine(const std::filesystem::path& file, int32_t status,
                            const _QVImageInfo& info) {
  return processorErrorMessage(
      std::string(kLoadFailed) + ": " + loadFailureReason(file, status, info), status);
}
