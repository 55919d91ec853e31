/*
 * Classifies files by the extension of their names, without reading them. The raw list is the
 * base: isRawFileName searches it and supportedFileTypes adds it to the standard formats, so a raw
 * type added there becomes openable too. Both lists are built on the first call and shared by
 * reference from then on. isStandardImageName keeps a separate list of its own.
 */
#include "app/base/openable_types.h"

#include <algorithm>
#include <cctype>

const std::vector<std::string>& supportedRawTypes() {
  // Entries must be upper case, because isRawFileName raises the extension to upper case and then
  // compares exactly: "photo.Cr2" is looked up as "CR2".
  static const std::vector<std::string> types = {
      "BAY", "BMQ", "CR2", "CR3", "CRW", "CS1", "DCR", "DC2", "DNG", "ERF", "FFF", "3FR", "KDC",
      "K25", "MEF", "MRW", "MOS", "NEF", "ORF", "ORI", "PEF", "RAF", "RAW", "RDC", "SRF", "SR2",
      "STI", "X3F", "ARW", "ARQ", "IA",  "RW2", "RWL", "NRW", "IIQ", "EIP", "SRW", "GPR"};
  return types;
}

bool isRawFileName(const std::filesystem::path& path) {
  std::string extension = lowerExtension(path);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto& raws = supportedRawTypes();
  return std::find(raws.begin(), raws.end(), extension) != raws.end();
}

OpenedName openedName(const std::filesystem::path& path) {
  return isRawFileName(path) ? OpenedName::kCameraRawName : OpenedName::kAnyName;
}

const std::vector<std::string>& supportedFileTypes() {
  static const std::vector<std::string> types = [] {
    // Only kinds the image reader opens: no EPS, PDF, PICT, SGI or QuickTime images.
    std::vector<std::string> list = {
        "JPG",    "JPEG",   "'JPEG'", "gif", "GIF", "'GIFf'", "PNG", "'PNGf'", "TIF",
        "TIFF",   "'TIFF'", "BTF",    "bmp", "BMP", "'BMP '", "PSD", "'8BPS'", "JP2",
        "'jp2 '", "J2K",    "J2C",    "BAY", "jxl", "webp",   "avif"};
    // "BAY" is already among the entries above, so it is skipped here to keep it from being listed
    // twice.
    for (const auto& raw : supportedRawTypes())
      if (raw != "BAY") list.push_back(raw);
    for (const char* type : {"HDR", "EXR", "HIF", "HEIF", "HEIC"}) list.emplace_back(type);
    return list;
  }();
  return types;
}

// Files here carry no HFS type code, so the extension alone decides.
bool isOpenableFile(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // A name without an extension gives "" and one ending in a dot gives ".", so neither can match.
  if (extension.size() < 2) return false;
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto& types = supportedFileTypes();
  // The list mixes cases ("JPG", "jxl"); names match it ignoring case.
  return std::any_of(types.begin(), types.end(), [&](std::string type) {
    // `type` is taken by value because it is changed in place while the shared list must stay as
    // it is. The quoted codes keep their quotes here, so "photo.jpeg" matches the plain "JPEG"
    // entry and not the quoted one.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return type == extension;
  });
}

// This extension is absent from supportedRawTypes, so isOpenableFile refuses the same file.
bool isUnopenedRawFile(const std::filesystem::path& path) { return lowerExtension(path) == "qtk"; }

std::string lowerExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // The cast to unsigned char matters for names with non-ASCII bytes: std::tolower is undefined
  // for negative values other than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The list is wider than what opens: "pdf", "eps" and "pict" count as standard here but are not in
// supportedFileTypes, so a true answer does not mean the file can be opened.
bool isStandardImageName(const std::string& name) {
  static const char* const kStandard[] = {
      "jpg", "jpeg", "tif", "tiff", "btf",  "png",  "psd",  "pdf", "jp2", "j2k",  "j2c",
      "eps", "bmp",  "gif", "pic",  "pict", "heic", "heif", "hif", "jxl", "webp", "avif"};
  std::string extension = lowerExtension(name);
  return std::any_of(std::begin(kStandard), std::end(kStandard),
                     [&](const char* e) { return extension == e; });
}
