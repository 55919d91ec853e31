#include "app/document/file_opener.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "app/base/openable_types.h"
#include "app/document/image_settings_catalog.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxReportedNames = 11;

bool one_of(const std::string& value, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return value == e; });
}

}  // namespace

struct QVFileOpener::Run {
  bool first = true;
  size_t handedOver = 0;
  ImageReadOptions options;
  std::vector<std::string> failed;
  void fail(const std::string& name) {
    if (failed.size() < kMaxReportedNames)
      failed.push_back(name);
    else if (failed.size() == kMaxReportedNames)
      failed.push_back("....");
  }
};

QVFileOpener::QVFileOpener(std::shared_ptr<const QVDocumentController> documents, Hooks hooks)
    : documents_(std::move(documents)), hooks_(std::move(hooks)) {}

std::thread QVFileOpener::openFilesThreaded(Request request) {
  cancel_.store(false);
  return std::thread([this, request = std::move(request)] { openFiles(request); });
}

void QVFileOpener::openImage(Run& run, const fs::path& path, bool recent) {
  if (auto open = documents_->documentForURL(path)) {
    if (hooks_.complete && !cancel_.load()) hooks_.complete(open, false, run.first, recent);
    run.first = false;
    ++run.handedOver;
    return;
  }
  auto document = QVImageDocument::initWithContentsOfURL(path, run.options);
  if (!document) {
    run.fail(path.filename().string());
    return;
  }
  if (hooks_.complete && !cancel_.load()) hooks_.complete(document, true, run.first, recent);
  run.first = false;
  ++run.handedOver;
}

void QVFileOpener::openFile(Run& run, const fs::path& path) {
  const std::string extension = lowerExtension(path);
  if (one_of(extension, {"kwsettings", "kwpreset", "kwpre", "kwsf", "qmsf"})) {
    if (hooks_.loadSettingsFile) hooks_.loadSettingsFile(path);
    return;
  }
  if (extension == "qmsfc") {
    // The folder is kept in the preferences, so it must not depend on today's working folder.
    std::error_code ec;
    const fs::path file = fs::absolute(path, ec);
    QVImageSettingsCatalog::useCatalogInFolder((ec ? path : file).parent_path());
    return;
  }
  // Edit hand-overs, placeholders and the raw search have no readers in this build: such
  // files go to the document read like any other and fail there.
  openImage(run, path, true);
}

QVFileOpener::Outcome QVFileOpener::openFiles(const Request& request) {
  Run run;
  Outcome outcome;
  const bool find_raw = request.fromOutside && hooks_.findAndOpenRawForStandardImages;
  run.options = hooks_.readOptions;
  // The raw search needs standard images to open, for this request only.
  run.options.loadRawImagesOnly = hooks_.loadRawImagesOnly && !find_raw;

  for (const fs::path& path : request.paths) {
    if (cancel_.load()) break;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      outcome.missing.push_back(path);
      continue;
    }
    if (!fs::is_directory(path, ec)) {
      openFile(run, path);
      continue;
    }
    if (hooks_.noteRecentFolder) hooks_.noteRecentFolder(path);
    auto options = fs::directory_options::skip_permission_denied;
    bool imageFound = false;
    for (fs::recursive_directory_iterator it(path, options, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (cancel_.load()) break;
      bool package = lowerExtension(it->path()) == "rtfd";
      if (it->is_directory(ec) && (package || !request.recursive)) it.disable_recursion_pending();
      if (package || !isOpenableFile(it->path())) continue;
      imageFound = true;
      openImage(run, it->path(), false);
    }
    if (!imageFound) outcome.emptyFolders.push_back(path);
  }

  outcome.handedOver = run.handedOver;
  if (run.failed.empty() || cancel_.load()) return outcome;
  if (hooks_.loadRawImagesOnly) {
    std::erase_if(run.failed, isStandardImageName);
    if (run.failed.size() == 1 && run.failed[0] == "....") run.failed.clear();
  }
  outcome.failed = run.failed;
  if (run.failed.empty() || !hooks_.displayFileOpenError) return outcome;
  hooks_.displayFileOpenError(unableToOpenFilesText(run.failed));
  return outcome;
}
