/*
 * Looks for the raw file behind a standard image and opens it. findSourceRAW builds candidate
 * names from the image's stem and tries them in order, folder by folder while climbing, so a match
 * in a nearer folder wins over one further up. openRawSource puts the questions to the user and
 * leaves closing and opening to its callbacks; openRawAtPath opens through the document controller
 * and ties the raw's document to the standard image.
 */
#include "app/document/source_raw_search.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "app/base/openable_types.h"
#include "app/base/prompt_port.h"
#include "app/document/document_controller.h"

namespace fs = std::filesystem;

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && upper(a) == upper(b);
}

// The raw files of `folder` whose stem equals `name`, in name order.
std::vector<fs::path> matches(const std::vector<fs::path>& listing, const std::string& name,
                              const std::set<std::string>& rawTypes) {
  std::vector<fs::path> found;
  for (const fs::path& entry : listing) {
    const std::string extension = entry.extension().string();
    // A size of 0 is no extension and 1 a lone dot; beyond that, substr(1) drops the dot to match
    // the form of the types.
    if (extension.size() < 2 || !rawTypes.count(upper(extension.substr(1)))) continue;
    if (equalIgnoringCase(entry.stem().string(), name)) found.push_back(entry);
  }
  return found;
}

std::vector<fs::path> listFolder(const fs::path& folder) {
  std::vector<fs::path> listing;
  std::error_code ec;
  // A folder that cannot be read gives an empty listing, or a partial one when reading fails
  // midway, and the search goes on.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    listing.push_back(it->path());
  // Sorted, so that which of two matches comes first does not depend on the file system.
  std::sort(listing.begin(), listing.end());
  return listing;
}

}  // namespace

// "IMG_1234-edit" gives "edit" and "IMG_1234" at the hyphen, then "1234-edit" and "IMG" at the
// underscore, each twice because the first and last separators coincide. A repeat merely fails to
// match again.
std::vector<std::string> sourceRawNamePieces(const std::string& stem) {
  const size_t length = stem.size();
  // A separator counts only strictly inside the stem, not at its last character.
  const auto inside = [length](size_t at) {
    // npos must be ruled out first: npos + 1 wraps to 0 and would pass the last test.
    return at != std::string::npos && at > 0 && at + 1 < length;
  };
  std::vector<std::string> pieces;
  const auto before = [&](size_t at) { pieces.push_back(stem.substr(0, at)); };
  const auto after = [&](size_t at, size_t width) { pieces.push_back(stem.substr(at + width)); };
  if (const size_t at = stem.rfind(" ("); inside(at)) before(at);
  for (const char* separator : {"--", "__"}) {
    if (const size_t at = stem.find(separator); inside(at)) after(at, 2);
    if (const size_t at = stem.rfind(separator); inside(at)) before(at);
  }
  if (const size_t at = stem.find('-'); inside(at)) {
    after(at, 1);
    before(at);
  }
  if (const size_t at = stem.rfind('-'); inside(at)) {
    before(at);
    after(at, 1);
  }
  // The search starts at 1 to pass over a leading underscore: "_DSC0001_v2" gives "v2" and
  // "_DSC0001".
  if (const size_t at = stem.find('_', 1); inside(at)) {
    after(at, 1);
    before(at);
  }
  if (const size_t at = stem.rfind('_'); inside(at)) {
    before(at);
    after(at, 1);
  }
  return pieces;
}

std::optional<fs::path> findSourceRAW(const fs::path& standardImage,
                                      const std::vector<std::string>& rawTypes) {
  const std::set<std::string> types(rawTypes.begin(), rawTypes.end());
  const std::string stem = standardImage.stem().string();
  // An empty stem would be found in each folder name, so the climb below would never end at the
  // root.
  if (stem.empty()) return std::nullopt;
  std::vector<std::string> names = {stem};
  for (std::string& piece : sourceRawNamePieces(stem)) names.push_back(std::move(piece));

  fs::path folder = standardImage.parent_path();
  for (bool first = true; !folder.empty(); first = false) {
    const std::vector<fs::path> listing = listFolder(folder);
    for (const std::string& name : names) {
      const std::vector<fs::path> found = matches(listing, name, types);
      if (found.empty()) continue;
      // A DNG that sorts first gives way to the next match: of a.DNG and a.NEF the NEF is taken.
      const fs::path& chosen =
          found.size() >= 2 && upper(found[0].extension().string()) == ".DNG" ? found[1] : found[0];
      // An unreadable choice ends the whole search; no other match or folder is tried.
      if (::access(chosen.c_str(), R_OK) != 0) return std::nullopt;
      return chosen;
    }
    // Above the image's own folder the climb goes on only through folders named for the image.
    if (!first && folder.filename().string().find(stem) == std::string::npos) break;
    // For /p/IMG_1/out/IMG_1.jpg the folders out, IMG_1 and p are searched; p does not hold the
    // stem, so the climb stops there.
    if (!first) {
      while (folder.has_relative_path() && folder.filename().string().find(stem) != std::string::npos)
        folder = folder.parent_path();
    } else {
      if (!folder.has_relative_path()) break;
      folder = folder.parent_path();
    }
  }
  return std::nullopt;
}

void openRawSource(const fs::path& image, PromptPort& prompt,
                   const std::function<void()>& closeImage,
                   const std::function<void(const fs::path&)>& openRaw) {
  const std::optional<fs::path> raw = findSourceRAW(image, supportedRawTypes());
  if (!raw) {
    prompt.ask({PromptAlert::Style::Warning, "RAW Source Image Not Found",
                "Unable to locate a RAW image within the current or parent folder using a name "
                "pattern match. The RAW name must be found within the current image name and "
                "separated by a hypen-minus or underscore from any prefix or suffix.",
                {"OK"}});
    return;
  }
  const int answer = prompt.ask({PromptAlert::Style::Informational, "RAW Source Image Found",
                                 "Would you like to close this standard image prior to opening "
                                 "the RAW file?",
                                 {"Close", "Leave Open"}});
  // Without an answer nothing is closed or opened.
  if (answer == PromptPort::kAlertFailed) return;
  // Button 0 is "Close". `image` is not used after this call, and `raw` is a local copy, so
  // closing cannot take the path away.
  if (answer == 0) closeImage();
  openRaw(*raw);
}

bool openRawAtPath(QVDocumentController& documents, const fs::path& raw,
                   const StandardImageSource& standardImage, const ImageReadOptions& options) {
  std::shared_ptr<QVImageDocument> document = documents.documentForURL(raw);
  const bool isNew = !document;
  if (isNew) document = QVImageDocument::initWithContentsOfURL(raw, options);
  if (!document) return false;
  documents.completeLoading(document, isNew, true, true);
  // The completion keeps the document another request opened meanwhile.
  document = documents.documentForURL(raw);
  if (!document) return false;
  // Set on the document looked up again, as the one read above may not be the one the controller
  // kept.
  document->setStandardImageSource(standardImage);
  return true;
}
