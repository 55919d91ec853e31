/*
 * Turns the paths of a request into open documents, one after another, and gathers what could not
 * be opened. openFiles sends folders to openFolder and files to openFile, which picks a route by
 * extension, then by content, then by name. The routes that open an image end in openImage, while
 * openHandover only updates a document that is already open. Both pass their result to the
 * complete hook, which is skipped once cancel_ is set. A Run travels through these calls with the
 * state of one request, and its failures become a single alert after the last path.
 */
#include "app/document/file_opener.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include "app/base/folder_walk.h"
#include "app/base/openable_types.h"
#include "app/document/image_settings_catalog.h"
#include "app/document/source_raw_search.h"
#include "platform/foundation/user_defaults.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxReportedNames = 11;
constexpr const char* kFindRawKey = "FindAndOpenRawForStandardImages";
// Files with this in their names were exported to be edited elsewhere: their raw is looked for.
constexpr const char* kEditedNameMark = "OstravelEdit";

bool one_of(const std::string& value, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return value == e; });
}

constexpr const char* kMoreNames = "....";

std::string joinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

// Each list becomes its own paragraph, parted by a blank line. With both lists empty the text is
// empty too.
std::string fileOpenErrorText(const std::vector<std::string>& unsupported,
                              const std::vector<std::string>& notRawFiles) {
  std::string text = unsupported.empty() ? std::string() : unableToOpenFilesText(unsupported);
  if (notRawFiles.empty()) return text;
  if (!text.empty()) text += "\n\n";
  return text + "Unable to open files:\n" + joinedNames(notRawFiles) +
         "\n\nThese files are not camera raw files.";
}

std::string emptyFolderText(const fs::path& folder) {
  return "This folder holds no image files:\n" + folder.string();
}

struct QVFileOpener::Run {
  // The names of one paragraph of the alert: the first kMaxReportedNames of its kind, then the
  // entry kMoreNames once a failure of that kind is left out.
  struct FailedNames {
    std::vector<std::string> names;
    // Eleven failures give eleven names and no mark; the twelfth adds kMoreNames, which makes the
    // size 12, so neither branch takes later ones.
    void add(const std::string& name) {
      if (names.size() < kMaxReportedNames) {
        names.push_back(name);
      } else if (names.size() == kMaxReportedNames) {
        names.push_back(kMoreNames);
      }
    }
    // Only the names a raw-only open reports; a paragraph left with nothing but kMoreNames goes.
    void keepRawNames() {
      // This filters the capped list, so eleven standard image names and the mark shrink to the
      // mark alone, which would then follow no name.
      std::erase_if(names, isStandardImageName);
      if (names.size() == 1 && names[0] == kMoreNames) names.clear();
    }
  };
  // Stays true past files that fail, so the first document that does open carries it.
  bool first = true;
  bool findRaw = false;
  size_t handedOver = 0;
  // The folder being walked until it gives its first image.
  std::optional<fs::path> folderToNote;
  ImageReadOptions options;
  FailedNames unsupported;
  FailedNames notRawFiles;  // named as raws, they hold no raw at all
  void fail(const std::string& name, QVImageDocument::OpenFailure failure) {
    (failure == QVImageDocument::OpenFailure::NotRawFile ? notRawFiles : unsupported).add(name);
  }
  bool anyFailed() const { return !unsupported.names.empty() || !notRawFiles.names.empty(); }
};

QVFileOpener::QVFileOpener(std::shared_ptr<const QVDocumentController> documents, Hooks hooks)
    : documents_(std::move(documents)), hooks_(std::move(hooks)) {}

std::thread QVFileOpener::openFilesThreaded(Request request) {
  // Cleared before the thread starts: if the thread did it, a cancelFileLoading call made right
  // after this returns could be wiped out. A direct call of openFiles leaves the flag as it is.
  cancel_.store(false);
  // The thread uses this opener through `this`, so the opener must outlive it. The request is
  // moved in and needs nothing from the caller afterwards.
  return std::thread([this, request = std::move(request)] { openFiles(request); });
}

void QVFileOpener::Completion::completeIn(QVDocumentController& documents) const {
  // Has to run before the lookup below, which must find the document that was kept and not assume
  // it is the one carried here.
  documents.completeLoading(document, isNew, first, recent);
  if (source.type == 0) return;
  // The completion keeps the document another request opened meanwhile.
  const auto file = document->fileURL();
  if (const auto kept = file ? documents.documentForURL(*file) : nullptr)
    kept->setStandardImageSource(source);
}

QVFileOpener::Preferences fileOpenerPreferences(const foundation::UserDefaults& defaults) {
  return {imageReadOptionsFromDefaults(defaults), defaults.bool_for_key(kFindRawKey)};
}

void QVFileOpener::openImage(Run& run, const fs::path& path, bool recent,
                             const StandardImageSource& source) {
  // A path that is already open gives its existing document again, without a new read, so the
  // run's read options play no part in it.
  std::shared_ptr<QVImageDocument> document = documents_->documentForURL(path);
  const bool isNew = !document;
  auto failure = QVImageDocument::OpenFailure::Unsupported;
  if (isNew) document = QVImageDocument::initWithContentsOfURL(path, run.options, &failure);
  // Leaves before folderToNote and first are touched, so a broken image neither notes its folder
  // nor counts as the first document.
  if (!document) {
    run.fail(path.filename().string(), failure);
    return;
  }
  if (run.folderToNote && hooks_.noteRecentFolder) hooks_.noteRecentFolder(*run.folderToNote);
  // Emptied after the first image, so a folder of many images is noted once.
  run.folderToNote.reset();
  if (isNew && !document->settingsFileProblem().empty() && hooks_.displaySettingsFileProblem)
    hooks_.displaySettingsFileProblem(document->settingsFileProblem());
  // Reading the image can take a while, so the flag is looked at again here and not only between
  // files.
  if (hooks_.complete && !cancel_.load())
    hooks_.complete({document, isNew, run.first, recent, source});
  run.first = false;
  ++run.handedOver;
}

bool QVFileOpener::openFolder(Run& run, const fs::path& folder, bool recursive) {
  bool imageFound = false;
  FolderWalk walk(folder, recursive);
  while (!cancel_.load()) {
    const std::optional<fs::path> entry = walk.next();
    if (!entry) break;
    if (isOpenableFile(*entry)) {
      // Set before the image is opened: a folder whose images all fail is not an empty one. A raw
      // file that cannot be opened is reported below but does not count as an image.
      imageFound = true;
      openImage(run, *entry, false);
    } else if (isUnopenedRawFile(*entry)) {
      run.fail(entry->filename().string(), QVImageDocument::OpenFailure::Unsupported);
    }
  }
  return imageFound;
}

// The list is gone once it names both images; the edited image is recorded in the open one.
void QVFileOpener::openHandover(Run& run, const fs::path& list) {
  const std::optional<EditHandover> handover = takeEditHandover(list);
  if (!handover) return;
  const std::optional<StandardImageSource> edited = readStandardImageSource(handover->destination);
  // An edited image that cannot be read, or has another depth than these two, ends the handover
  // without an entry in the alert.
  if (!edited || (edited->depth != StandardImageSource::kEightBits &&
                  edited->depth != StandardImageSource::kSixteenBits))
    return;
  // The source has to be open already, as nothing is opened here. If it is not, its name is
  // reported as a failure.
  const std::shared_ptr<QVImageDocument> document = documents_->documentForURL(handover->source);
  if (!document) {
    run.fail(handover->source.filename().string(), QVImageDocument::OpenFailure::Unsupported);
    return;
  }
  if (hooks_.complete && !cancel_.load())
    hooks_.complete({document, false, run.first, true, *edited});
  run.first = false;
  ++run.handedOver;
}

void QVFileOpener::openPlaceholder(Run& run, const fs::path& file, const Placeholder& content) {
  // Without a raw element the file is treated like an ordinary standard image, including the
  // search for its raw when the run asks for it.
  if (!content.hasRawElement) {
    if (run.findRaw) {
      openRawBehind(run, file);
    } else {
      openImage(run, file, true);
    }
    return;
  }
  if (!content.rawPath) {
    openImage(run, file, true);
    return;
  }
  fs::path raw = *content.rawPath;
  // A placeholder may name the standard image instead: its raw is looked for beside the
  // placeholder.
  if (one_of(lowerExtension(raw), {"tif", "jpg", "tiff", "jpeg"})) {
    const std::optional<fs::path> found = findSourceRAW(file, supportedRawTypes());
    if (!found) {
      openImage(run, file, true);
      return;
    }
    // From here on the raw found replaces the path the placeholder gave; when none is found, the
    // placeholder itself has been opened above.
    raw = *found;
  }
  const std::optional<PlaceholderOutput> output = placeholderOutput(file, content);
  if (!output) {
    openImage(run, file, true);
    return;
  }
  // The source is put together from the placeholder's output settings and the fixed placeholder
  // constants, not read from image data as in openRawBehind.
  StandardImageSource expected;
  expected.path = file;
  expected.type = output->type;
  expected.depth = output->depth;
  expected.dpi = kPlaceholderDpi;
  expected.tiffCompression = kPlaceholderTiffCompression;
  if (hooks_.placeholderProfile) expected.colorSpace = hooks_.placeholderProfile(output->profile);
  // The raw is what gets opened, so a failure is listed under the raw's name and not the
  // placeholder's.
  openImage(run, raw, true, expected);
}

// Opens the raw a standard image was developed from in its place, else the image itself.
void QVFileOpener::openRawBehind(Run& run, const fs::path& image) {
  const std::optional<fs::path> raw = findSourceRAW(image, supportedRawTypes());
  // The image is read only when a raw was found. Both are needed, since the raw opens with the
  // image's properties attached as its source.
  const std::optional<StandardImageSource> source =
      raw ? readStandardImageSource(image) : std::nullopt;
  if (!source || (source->depth != StandardImageSource::kEightBits &&
                  source->depth != StandardImageSource::kSixteenBits)) {
    openImage(run, image, true);
    return;
  }
  openImage(run, *raw, true, *source);
}

void QVFileOpener::openFile(Run& run, const fs::path& path) {
  const std::string extension = lowerExtension(path);
  // These extensions are settled before any content is read. Settings files go to the hook and
  // produce no document, so they do not add to handedOver.
  if (one_of(extension, {"kwsettings", "kwpreset", "kwpre", "kwsf", "qmsf"})) {
    if (hooks_.loadSettingsFile) hooks_.loadSettingsFile(path);
    return;
  }
  if (extension == "qmsfc") {
    // The folder is kept in the preferences, so it must not depend on today's working folder.
    std::error_code ec;
    // A bare "a.qmsfc" has an empty parent path; made absolute from /work it gives /work. If that
    // fails, the parent of the path as given is used.
    const fs::path file = fs::absolute(path, ec);
    QVImageSettingsCatalog::useCatalogInFolder((ec ? path : file).parent_path());
    return;
  }
  if (extension == "kwee") {
    openHandover(run, path);
    return;
  }
  // Tried before the name and findRaw checks, so a placeholder follows its own raw reference
  // first.
  if (const std::optional<Placeholder> placeholder = readPlaceholder(path)) {
    openPlaceholder(run, path, *placeholder);
    return;
  }
  // The name mark alone is enough: such a file has its raw looked for even when the preference is
  // off or the request came from inside.
  if (run.findRaw || path.filename().string().find(kEditedNameMark) != std::string::npos) {
    openRawBehind(run, path);
    return;
  }
  openImage(run, path, true);
}

QVFileOpener::Outcome QVFileOpener::openFiles(const Request& request) {
  Run run;
  Outcome outcome;
  const Preferences preferences = hooks_.preferences ? hooks_.preferences() : Preferences{};
  // Keeps the user's own choice, because the copy in run.options may be relaxed below. With both
  // preferences on and a request from outside, standard images are read, yet their names are still
  // left out of the alert.
  const bool rawOnly = preferences.readOptions.loadRawImagesOnly;
  run.findRaw = request.fromOutside && preferences.findAndOpenRawForStandardImages;
  run.options = preferences.readOptions;
  // The raw search needs standard images to open, for this request only.
  run.options.loadRawImagesOnly = rawOnly && !run.findRaw;

  for (const fs::path& path : request.paths) {
    if (cancel_.load()) break;
    std::error_code ec;
    // The error_code overloads report trouble as false instead of throwing, so a path that cannot
    // be examined is listed as missing and the loop goes on.
    if (!fs::exists(path, ec)) {
      outcome.missing.push_back(path);
      continue;
    }
    if (!fs::is_directory(path, ec)) {
      openFile(run, path);
      continue;
    }
    // Open Recent lists only folders that open something: the folder is noted with its first
    // image.
    run.folderToNote = path;
    if (!openFolder(run, path, request.recursive)) outcome.emptyFolders.push_back(path);
    // folderToNote still being set means no image opened. After a cancel that proves nothing about
    // the folder, so it is not forgotten.
    if (run.folderToNote && hooks_.forgetRecentFolder && !cancel_.load())
      hooks_.forgetRecentFolder(path);
    run.folderToNote.reset();
  }

  outcome.handedOver = run.handedOver;
  // After a cancel the outcome still carries missing and emptyFolders, but failed stays empty and
  // no alert appears.
  if (!run.anyFailed() || cancel_.load()) return outcome;
  if (rawOnly) {
    run.unsupported.keepRawNames();
    run.notRawFiles.keepRawNames();
  }
  outcome.failed = run.unsupported.names;
  outcome.failed.insert(outcome.failed.end(), run.notRawFiles.names.begin(),
                        run.notRawFiles.names.end());
  // The raw-only filter may have removed every name, in which case there is nothing to show.
  if (outcome.failed.empty() || !hooks_.displayFileOpenError) return outcome;
  hooks_.displayFileOpenError(fileOpenErrorText(run.unsupported.names, run.notRawFiles.names));
  return outcome;
}
