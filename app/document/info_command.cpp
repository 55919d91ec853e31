/*
 * Turns an image document into name and value pairs and prints them for a list of files.
 * infoPanelFields builds the pairs from the document's record and the file's attributes, with a
 * placeholder for a missing value. runInfoCommand opens the files in the order given, writes pairs
 * to one stream and failures and notes to the other, and carries on after a file that fails; a
 * flag remembers the failure for the exit status.
 */
#include "app/document/info_command.h"

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <optional>

#include "app/base/openable_types.h"
#include "app/metadata/document_metadata.h"
#include "engine/load_failure.h"
#include "engine/opening_note.h"

namespace fs = std::filesystem;
namespace md = document_metadata;

namespace {

constexpr const char* kNone = "--";

// Reads at most `size` bytes and stops at the first NUL, so a fixed array filled to its end
// without a terminator is still read within bounds. Null and empty text both give nullopt, which
// ends up as the placeholder.
std::optional<std::string> recordText(const char* text, size_t size) {
  if (!text) return std::nullopt;
  std::string value(text, strnlen(text, size));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> recordText(const char* text) {
  return text ? recordText(text, std::strlen(text)) : std::nullopt;
}

// At most 1,048,575 bytes in whole KB, larger sizes in MB with one decimal.
std::string fileSizeText(uintmax_t bytes) {
  char text[64];
  // The KB branch divides integers and so rounds down: 1023 bytes give "0 KB" and 1536 give "1
  // KB". 1,572,864 bytes take the other branch and give "1.5 MB".
  if (bytes <= 1048575)
    std::snprintf(text, sizeof text, "%u KB", static_cast<unsigned>(bytes / 1024));
  else
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

std::string localDateText(std::time_t time) {
  std::tm local{};
  if (!localtime_r(&time, &local)) return kNone;
  return md::displayDateText(local);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> infoPanelFields(const QVImageDocument& document,
                                                                 const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> fields;
  auto add = [&fields](const char* name, const std::optional<std::string>& value) {
    fields.emplace_back(name, value.value_or(kNone));
  };
  const QVSize size = document.imageSize();
  add("Width", std::to_string(static_cast<int64_t>(size.width)));
  add("Height", std::to_string(static_cast<int64_t>(size.height)));
  const _QVImageInfo* info = document.info();
  // Takes a function or a lambda on the record and calls it only when there is a record, so the
  // field readers can take a reference.
  auto text = [info](auto field) -> std::optional<std::string> {
    if (!info) return std::nullopt;
    return field(*info);
  };
  add("Original Date", text(md::originalDate));
  add("Digitized Date", text(md::digitizedDate));
  add("Author", text([](const _QVImageInfo& i) { return recordText(i.metadata.artist); }));
  add("Copyright", text([](const _QVImageInfo& i) { return recordText(i.metadata.copyright); }));
  add("File Name", file.filename().string());
  // A file whose attributes cannot be read shows neither its size nor its dates.
  std::error_code ec;
  // This one query also decides about both dates, although they come from the document: `ec` is
  // tested again for them, so it must not be reused in between.
  const uintmax_t bytes = fs::file_size(file, ec);
  add("File Size", ec ? std::nullopt : std::optional(fileSizeText(bytes)));
  add("File Created", ec ? std::nullopt : std::optional(localDateText(document.creationDate())));
  add("File Modified",
      ec ? std::nullopt : std::optional(localDateText(document.modificationDate())));
  // full_make is read with its size, so it must remain an array: for a pointer, sizeof would give
  // the pointer's size and cut the text.
  add("Make", text([](const _QVImageInfo& i) {
        return recordText(i.metadata.full_make, sizeof i.metadata.full_make);
      }));
  add("Model", text(md::fullModel));
  add("Lens", text(md::lens));
  add("Firmware", text([](const _QVImageInfo& i) { return recordText(i.metadata.firmware); }));
  add("Serial Number",
      text([](const _QVImageInfo& i) { return recordText(i.metadata.serial_number); }));
  add("Shutter Speed", text(md::shutterSpeed));
  add("Aperture", text(md::aperture));
  add("Max Aperture", text(md::maxAperture));
  add("ISO Speed", text(md::isoSpeedText));
  add("Focal Length", text(md::focalLength));
  add("Exposure Bias", text(md::exposureBias));
  add("Exposure Index", text(md::exposureIndex));
  add("Exposure Mode", text(md::exposureMode));
  add("Exposure Program", text(md::exposureProgram));
  add("Metering Mode", text(md::meteringMode));
  add("Focus Mode", text(md::focusMode));
  add("Flash", text(md::flash));
  add("Light Source", text(md::lightSource));
  add("White Balance", text(md::whiteBalance));
  add("Distance", text(md::distance));
  add("Location", text(md::location));
  return fields;
}

int runInfoCommand(const std::vector<std::string>& files, const ImageReadOptions& options,
                   std::FILE* out, std::FILE* err) {
  bool failed = false;
  bool first = true;
  const auto fail = [&failed, err](const fs::path& file, const std::string& reason) {
    std::fprintf(err, "quillmark: %s: %s\n", file.c_str(), reason.c_str());
    failed = true;
  };
  for (const std::string& name : files) {
    const fs::path file(name);
    auto document = QVImageDocument::initWithContentsOfURL(file, options);
    if (!document) {
      fail(file, openFailureReason(file, openedName(file)));
      continue;
    }
    // The separator goes before a file's fields, and just for files that open: with A and C open
    // and B failing between them, one blank line is written, between A and C.
    if (!first) std::fputc('\n', out);
    first = false;
    for (const auto& [field, value] : infoPanelFields(*document, file))
      std::fprintf(out, "%s: %s\n", field.c_str(), value.c_str());
    // The fields come from the file's tags; its pixels would not load.
    if (const _QVImageInfo* info = document->info()) {
      // A note leaves the exit status alone, while a pixel refusal makes it 1 even though the
      // fields were printed.
      if (auto note = openingNote(*info))
        std::fprintf(err, "quillmark: %s: %s\n", file.c_str(), note->c_str());
      if (auto refused = pixelRefusalReason(file, *info)) fail(file, *refused);
    }
  }
  return failed ? 1 : 0;
}
