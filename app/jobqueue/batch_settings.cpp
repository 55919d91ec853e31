/*
 * Keeps a recipe in step with its property-list file and with the output profile it carries. One
 * key table drives both reading and writing of the plain fields, while the version, name and
 * profile are handled by hand. Reading goes from initWithFileAtPath through
 * setValuesFromDictionary to readProfile; writing goes from saveToDisk through dictionary(). A
 * process-wide list of held paths, guarded by a mutex, is shared by all recipes: the two factories
 * add to it and the destructor takes away, so new recipes do not pick a file name already in use.
 */
#include "app/jobqueue/batch_settings.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/foundation/folders.h"
#include "platform/foundation/trash.h"
#include "settings/qv_settings.h"
#include "settings/settings_services.h"

namespace {

// The recipe files that recipes in memory hold, written yet or not: a new recipe's file name is
// free only when neither the folder nor another recipe has it.
struct HeldRecipeFiles {
  std::mutex mutex;
  // A multiset, because the same file may be read into several recipes; each holds one entry, and
  // the path stays taken until the last of them is gone.
  std::multiset<std::filesystem::path> paths;
};
HeldRecipeFiles& heldRecipeFiles() {
  // Built on first use, which the language makes safe across threads, and shared by every recipe
  // in the process.
  static HeldRecipeFiles held;
  return held;
}

void holdRecipeFile(const std::filesystem::path& path) {
  HeldRecipeFiles& held = heldRecipeFiles();
  std::lock_guard lock(held.mutex);
  held.paths.insert(path);
}

using foundation::PlistArray;
using foundation::PlistData;
using foundation::PlistDictionary;
using foundation::PlistValue;
using Fields = QVBatchSettings::Fields;

// Must be present as a string for a file to be accepted, so dictionary() writes it
// unconditionally.
constexpr const char* kVersionKey = "kvtQuillmarkBatchSettingsVersion";

// Names of the profiles the recipe knows by type code.
const char* legacy_profile_name(int32_t type) {
  // These strings do two jobs: readProfile loads a profile by them, and setDestProfile compares
  // them with a profile's description to find the code again. The match is exact, so an altered
  // spelling changes both.
  switch (type) {
    case 1:
      return "BestRGB";
    case 2:
      return "Beta RGB";
    case 3:
      return "DonRGB4.icm";
    case 4:
      return "ECI-RGB.icc";
    default:
      return nullptr;
  }
}

// The keys other than the version, name and profile, in the writer's order.
struct Key {
  const char* name;
  // The kind tells which one of the pointers below is set. The others stay null, and write_key and
  // read_key must follow only the matching one.
  enum Kind { Bool, Int, UInt, Float, String, OptString, OptData, OptStrings } kind;
  bool Fields::*b = nullptr;
  int32_t Fields::*i = nullptr;
  uint32_t Fields::*u = nullptr;
  float Fields::*f = nullptr;
  std::string Fields::*s = nullptr;
  std::optional<std::string> Fields::*os = nullptr;
  std::optional<PlistData> Fields::*od = nullptr;
  std::optional<std::vector<std::string>> Fields::*ov = nullptr;
};

// The overload is chosen by the field's type, which fixes the kind. The pointers are filled by
// position, so these functions depend on the member order of Key.
Key key(const char* n, bool Fields::*m) { return {n, Key::Bool, m}; }
Key key(const char* n, int32_t Fields::*m) { return {n, Key::Int, nullptr, m}; }
Key key(const char* n, uint32_t Fields::*m) { return {n, Key::UInt, nullptr, nullptr, m}; }
Key key(const char* n, float Fields::*m) { return {n, Key::Float, nullptr, nullptr, nullptr, m}; }
Key key(const char* n, std::string Fields::*m) {
  return {n, Key::String, nullptr, nullptr, nullptr, nullptr, m};
}
Key key(const char* n, std::optional<std::string> Fields::*m) {
  return {n, Key::OptString, nullptr, nullptr, nullptr, nullptr, nullptr, m};
}
Key key(const char* n, std::optional<PlistData> Fields::*m) {
  return {n, Key::OptData, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, m};
}
Key key(const char* n, std::optional<std::vector<std::string>> Fields::*m) {
  return {n, Key::OptStrings, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, m};
}

// "destProfileType" and "destProfileData" sit between spotlightTagNames and exportResolution;
// the dictionary keeps no order, so they are simply handled apart.
const std::vector<Key>& keys() {
  // A stored field needs a row here, or handling of its own as the profile has; otherwise it is
  // neither saved nor read back. The names are the file format, so renaming one makes existing
  // files lose that value.
  static const std::vector<Key> table = {
      key("enabled", &Fields::enabled),
      key("settingsChoice", &Fields::settingsChoice),
      key("settingsName", &Fields::settingsName),
      key("settingsAliasHandle", &Fields::settingsAliasHandle),
      key("exportDescription", &Fields::exportDescription),
      key("exportFileExtension", &Fields::exportFileExtension),
      key("exportMimeType", &Fields::exportMimeType),
      key("exportFileType", &Fields::exportFileType),
      key("exportJpegQuality", &Fields::exportJpegQuality),
      key("exportTiffCompressionType", &Fields::exportTiffCompressionType),
      key("exportTiffLittleEndian", &Fields::exportTiffLittleEndian),
      key("exportPngFilterType", &Fields::exportPngFilterType),
      key("exportPngInterlaceType", &Fields::exportPngInterlaceType),
      key("exportDepthType", &Fields::exportDepthType),
      key("exportEmbedProfile", &Fields::exportEmbedProfile),
      key("exportEmbedEXIF", &Fields::exportEmbedEXIF),
      key("exportEmbedIPTC", &Fields::exportEmbedIPTC),
      key("exportEmbedThumbnail", &Fields::exportEmbedThumbnail),
      key("exportCreatorCode", &Fields::exportCreatorCode),
      key("exportEmbedSpotlightTagNamesInXMP", &Fields::exportEmbedSpotlightTagNamesInXMP),
      key("spotlightTagNames", &Fields::spotlightTagNames),
      key("exportResolution", &Fields::exportResolution),
      key("exportUnits", &Fields::exportUnits),
      key("scaleToOption", &Fields::scaleToOption),
      key("scaleToPercent", &Fields::scaleToPercent),
      key("scaleToMax", &Fields::scaleToMax),
      key("scaleToMaxUnits", &Fields::scaleToMaxUnits),
      key("scaleToWidth", &Fields::scaleToWidth),
      key("scaleToHeight", &Fields::scaleToHeight),
      key("scaleToUnits", &Fields::scaleToUnits),
      key("scaleQuality", &Fields::scaleQuality),
      key("openWithAppName", &Fields::openWithAppName),
      key("openWithAppEnabled", &Fields::openWithAppEnabled),
      key("saveToOriginalFolder", &Fields::saveToOriginalFolder),
      key("saveToFolderPath", &Fields::saveToFolderPath),
      key("renamePart1", &Fields::renamePart1),
      key("renamePart2", &Fields::renamePart2),
      key("renamePart3", &Fields::renamePart3),
      key("renamePart4", &Fields::renamePart4),
      key("renameCaseFormat", &Fields::renameCaseFormat),
      key("renameDateFormat", &Fields::renameDateFormat),
      key("renameDateSeparator", &Fields::renameDateSeparator),
      key("renameNumberStart", &Fields::renameNumberStart),
      key("renameNumberIncrement", &Fields::renameNumberIncrement),
      key("renameNumberDigits", &Fields::renameNumberDigits),
  };
  return table;
}

// Leaves out a value equal to its default: a JPEG quality of 1024 is not written, 900 is. A
// missing key therefore means "the default" when a file is read into a new recipe, and changing a
// default in Fields changes what files already saved mean.
void write_key(const Key& k, const Fields& f, const Fields& d, PlistDictionary& out) {
  switch (k.kind) {
    case Key::Bool:
      if (f.*k.b != d.*k.b) out[k.name] = f.*k.b;
      break;
    case Key::Int:
      if (f.*k.i != d.*k.i) out[k.name] = f.*k.i;
      break;
    case Key::UInt:
      if (f.*k.u != d.*k.u) out[k.name] = f.*k.u;
      break;
    case Key::Float:
      if (f.*k.f != d.*k.f) out[k.name] = f.*k.f;
      break;
    case Key::String:
      if (f.*k.s != d.*k.s) out[k.name] = f.*k.s;
      break;
    case Key::OptString:
      // Only the open-with name has a default here, and it is empty.
      if (f.*k.os && !(f.*k.os)->empty()) out[k.name] = *(f.*k.os);
      break;
    case Key::OptData:
      if (f.*k.od) out[k.name] = *(f.*k.od);
      break;
    case Key::OptStrings:
      // An empty list is written as an empty array, which keeps it distinct from null, for which
      // no key is written.
      if (f.*k.ov) {
        PlistArray names;
        for (const auto& n : *(f.*k.ov)) names.emplace_back(n);
        out[k.name] = std::move(names);
      }
      break;
  }
}

// Reads one key of the wrong type as absent.
void read_key(const Key& k, const PlistValue& v, Fields& f) {
  // Each conversion yields nothing for a value it cannot take, and the field then keeps what it
  // had.
  switch (k.kind) {
    case Key::Bool:
      if (auto b = v.to_bool()) f.*k.b = *b;
      break;
    case Key::Int:
      if (auto i = v.to_integer()) f.*k.i = static_cast<int32_t>(*i);
      break;
    case Key::UInt:
      if (auto i = v.to_integer()) f.*k.u = static_cast<uint32_t>(*i);
      break;
    case Key::Float:
      if (auto r = v.to_real()) f.*k.f = static_cast<float>(*r);
      break;
    case Key::String:
      if (auto s = v.as_string()) f.*k.s = *s;
      break;
    case Key::OptString:
      if (auto s = v.as_string()) f.*k.os = *s;
      break;
    case Key::OptData:
      if (auto d = v.as_data()) f.*k.od = *d;
      break;
    case Key::OptStrings:
      if (auto a = v.as_array()) {
        // Elements that are not strings are dropped one by one. An array with no strings still
        // sets an empty list, not null.
        std::vector<std::string> names;
        for (const auto& e : *a)
          if (auto s = e.as_string()) names.push_back(*s);
        f.*k.ov = std::move(names);
      }
      break;
  }
}

}  // namespace

QVBatchSettings::QVBatchSettings(std::shared_ptr<SettingsServices> services)
    : services_(services ? std::move(services) : SettingsServices::shared()) {}

QVBatchSettings::~QVBatchSettings() {
  // The path is empty when a factory gave up before assigning one; such a recipe holds nothing to
  // release.
  if (filePath_.empty()) return;
  HeldRecipeFiles& held = heldRecipeFiles();
  std::lock_guard lock(held.mutex);
  // Erases through the iterator to remove a single entry. Erasing by value would drop the holds of
  // other recipes on the same file.
  if (const auto found = held.paths.find(filePath_); found != held.paths.end())
    held.paths.erase(found);
}

std::optional<std::filesystem::path> QVBatchSettings::getBatchSettingsFolderPath() {
  auto folder = foundation::support_folder(foundation::SupportFolder::BatchSettings);
  std::error_code ec;
  // The error is not examined here, because the directory test below decides: a folder that
  // already exists is as good as one just made.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

std::unique_ptr<QVBatchSettings> QVBatchSettings::initWithName(
    const std::string& name, std::shared_ptr<SettingsServices> services) {
  if (name.empty()) return nullptr;
  auto folder = getBatchSettingsFolderPath();
  if (!folder) return nullptr;
  std::unique_ptr<QVBatchSettings> recipe(new QVBatchSettings(std::move(services)));
  recipe->fields_.name = name;
  std::error_code ec;
  HeldRecipeFiles& held = heldRecipeFiles();
  // Held over both the search and the insert, so that two threads cannot settle on the same free
  // name.
  std::lock_guard lock(held.mutex);
  for (int number = 1;; ++number) {
    char file[32];
    std::snprintf(file, sizeof file, "Batch%.3d.qmbsf", number);
    auto candidate = *folder / file;
    // A candidate whose existence cannot be determined counts as taken. With Batch001 on disk and
    // Batch002 held by an unsaved recipe, the result is Batch003; after 999 the number simply
    // grows wider, as in Batch1000.
    if (!std::filesystem::exists(candidate, ec) && !ec && !held.paths.count(candidate)) {
      recipe->filePath_ = candidate;
      held.paths.insert(candidate);
      break;
    }
    if (number == 999999) return nullptr;  // a folder past this is not one we can name in
  }
  return recipe;
}

std::unique_ptr<QVBatchSettings> QVBatchSettings::initWithFileAtPath(
    const std::filesystem::path& path, std::shared_ptr<SettingsServices> services) {
  if (path.empty()) return nullptr;
  auto plist = foundation::read_property_list(path);
  if (!plist || !plist->as_dictionary()) return nullptr;
  std::unique_ptr<QVBatchSettings> recipe(new QVBatchSettings(std::move(services)));
  // The path is assigned and held only after the dictionary is accepted, so a refused recipe
  // leaves no entry behind.
  if (!recipe->setValuesFromDictionary(*plist->as_dictionary())) return nullptr;
  recipe->filePath_ = path;
  holdRecipeFile(path);
  // Filling in the values marked the recipe as edited, so both flags are cleared last; a recipe
  // just read matches its file.
  recipe->isEdited_ = false;
  recipe->unwritten_ = false;
  return recipe;
}

std::unique_ptr<QVBatchSettings> QVBatchSettings::copy() const {
  // Gives the twin a file name of its own, and the assignment of fields_ leaves that alone because
  // the path is not among the fields.
  auto twin = initWithName(fields_.name, services_);
  if (!twin) return nullptr;
  twin->fields_ = fields_;
  twin->destProfileBuffer_ = destProfileBuffer_;
  // The twin makes its own profile from the copied bytes instead of sharing this recipe's handle.
  if (!destProfileBuffer_.empty()) twin->destProfile_ = icc_profile_create(destProfileBuffer_);
  // Numbering restarts for the twin: if this recipe has counted from 1 up to 8, the twin still
  // begins at 1.
  twin->currentFileNumber_ = fields_.renameNumberStart;
  twin->isEdited_ = true;
  return twin;
}

bool QVBatchSettings::setValuesFromDictionary(const PlistDictionary& dictionary) {
  auto version = dictionary.find(kVersionKey);
  auto name = dictionary.find("name");
  // Both required keys are checked for presence and type before any field is assigned, which is
  // what leaves a refused recipe untouched.
  if (version == dictionary.end() || name == dictionary.end()) return false;
  if (!version->second.as_string() || !name->second.as_string()) return false;
  fields_.version = *version->second.as_string();
  fields_.name = *name->second.as_string();
  // A key that is absent leaves the present value, so calling this on a recipe already in use
  // merges into it and does not reset it.
  for (const Key& k : keys())
    if (auto it = dictionary.find(k.name); it != dictionary.end()) read_key(k, it->second, fields_);
  // Must come after the loop, which may have changed the start number.
  currentFileNumber_ = fields_.renameNumberStart;
  readProfile(dictionary);
  markEdited();
  return true;
}

void QVBatchSettings::readProfile(const PlistDictionary& dictionary) {
  // A missing or unusable type counts as 101, the sRGB entry.
  int32_t type = 101;
  if (auto it = dictionary.find("destProfileType"); it != dictionary.end())
    if (auto i = it->second.to_integer()) type = static_cast<int32_t>(*i);
  destProfile_.reset();
  destProfileBuffer_.clear();
  // Stored before any loading, so a profile that cannot be loaded still leaves its type in the
  // recipe, without bytes. An unrecognised type is kept in the same way.
  fields_.destProfileType = type;
  if (type == 0) {
    if (auto it = dictionary.find("destProfileData"); it != dictionary.end())
      if (auto data = it->second.as_data()) {
        // With type 0 the file itself carries the profile. The bytes stay even if no profile can
        // be made from them, so dictionary() writes them out again.
        destProfileBuffer_ = *data;
        destProfile_ = icc_profile_create(destProfileBuffer_);
      }
  } else if (const char* legacy = legacy_profile_name(type)) {
    if (auto profile = services_->loadOutputProfile(legacy)) setDestProfile(profile.get());
  } else if (type == 5) {
    // Code 5 is not kept: setDestProfile derives the type anew from the description, giving 101
    // for a standard sRGB profile.
    setDestProfile(services_->sRGB_Profile());
  } else if (type >= 101 && type <= 105) {
    // Owns the loaded profile until setDestProfile has copied its bytes; `profile` only points
    // into it.
    IccProfileHandle loaded;
    const IccProfile* profile = services_->sRGB_Profile();
    if (type != 101) {
      // The catalogue spells Adobe's space with a blank.
      loaded = services_->loadOutputProfile(type == 102 ? "Adobe RGB (1998)"
                                                        : builtinProfileName(type));
      profile = loaded.get();
    }
    if (profile) setDestProfile(profile);
    // setDestProfile has just overwritten the type, and it knows no codes from 102 to 105. A
    // Display P3 recipe would otherwise turn from 104 into 0 and be saved with embedded bytes.
    fields_.destProfileType = type;
  }
}

void QVBatchSettings::takeProfileBytes(std::span<const uint8_t> bytes) {
  destProfileBuffer_.assign(bytes.begin(), bytes.end());
  destProfile_ = icc_profile_create(destProfileBuffer_);
  // Keeps the buffer and the handle together: bytes that make no profile are not kept either.
  if (!destProfile_) destProfileBuffer_.clear();
}

void QVBatchSettings::setDestProfile(const IccProfile* profile) {
  destProfile_.reset();
  destProfileBuffer_.clear();
  if (!profile) {
    fields_.destProfileType = 101;
  } else {
    std::string description = services_->profileDescription(*profile).value_or("");
    // Type 0 stands for a profile known only by its bytes, and it remains when no description
    // below matches.
    int32_t type = 0;
    for (int32_t legacy = 1; legacy <= 4; ++legacy)
      if (description == legacy_profile_name(legacy)) type = legacy;
    // Compares just the first 17 characters, so a longer description that begins this way also
    // counts as sRGB. The size test rules out shorter ones.
    if (type == 0 && description.compare(0, 17, "sRGB IEC61966-2.1") == 0 &&
        description.size() >= 17)
      type = 101;
    fields_.destProfileType = type;
    takeProfileBytes(icc_profile_bytes(profile));
  }
  markEdited();
}

const char* QVBatchSettings::builtinProfileName(int32_t type) {
  switch (type) {
    case 101:
      return "sRGB";
    case 102:
      return "AdobeRGB (1998)";
    case 103:
      return "ProPhoto RGB";
    case 104:
      return "Display P3";
    case 105:
      return "Rec. 2020";
    default:
      return nullptr;
  }
}

std::optional<std::string> QVBatchSettings::destProfileDescription() const {
  // The built-in types are named from the type alone, so they have a description even when their
  // profile could not be loaded.
  if (const char* name = QVBatchSettings::builtinProfileName(fields_.destProfileType)) return std::string(name);
  if (!destProfile_) return std::nullopt;
  return services_->profileDescription(*destProfile_);
}

PlistDictionary QVBatchSettings::dictionary() const {
  // An untouched Fields is the yardstick for write_key, so the defaults are stated only once, in
  // the struct.
  static const Fields defaults;
  PlistDictionary out;
  out[kVersionKey] = fields_.version;
  out["name"] = fields_.name;
  for (const Key& k : keys()) write_key(k, fields_, defaults, out);
  // Written even when it is the default. The bytes go along only for type 0, because readProfile
  // obtains the other profiles by their type.
  out["destProfileType"] = fields_.destProfileType;
  if (fields_.destProfileType == 0 && !destProfileBuffer_.empty())
    out["destProfileData"] = destProfileBuffer_;
  return out;
}

bool QVBatchSettings::saveToDisk() const {
  if (foundation::write_property_list(filePath_, PlistValue(dictionary()))) {
    // Only this flag is cleared; isEdited() still answers true after a save. A failed write leaves
    // both as they were, so the changes still count as unwritten.
    unwritten_ = false;
    return true;
  }
  services_->showAlert(
      {"File Save Error", "Batch settings file could not be saved to disk.", "OK"});
  return false;
}

void QVBatchSettings::deleteFromDisk() const {
  std::error_code ec;
  // A recipe that was never saved has no file, and deleting it does nothing. The path stays held
  // until the recipe is destroyed, so its number is not given out before then.
  if (!std::filesystem::is_regular_file(filePath_, ec)) return;
  if (!foundation::move_to_trash(filePath_)) std::filesystem::remove(filePath_, ec);
}

void QVBatchSettings::setRenameNumberStart(int32_t start) {
  set(&Fields::renameNumberStart, start);
  // Set even when the start is unchanged and set() did nothing, so calling this with the same
  // number restarts the count.
  currentFileNumber_ = start;
}

void QVBatchSettings::setExportDescription(const std::string& description,
                                           const std::string& extension,
                                           const std::string& mimeType, uint32_t fileType) {
  set(&Fields::exportDescription, description);
  set(&Fields::exportFileExtension, extension);
  set(&Fields::exportMimeType, mimeType);
  set(&Fields::exportFileType, fileType);
}

void QVBatchSettings::setExportCreatorCodeWithString(const std::string& text) {
  // Empty text means no creator code and gives 0. Text without any letter or digit is trimmed to
  // nothing below and gives four blanks, 0x20202020.
  if (text.empty()) {
    set(&Fields::exportCreatorCode, 0u);
    return;
  }
  size_t first = 0, last = text.size();
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  while (first < last && !alnum(text[first])) ++first;
  while (last > first && !alnum(text[last - 1])) --last;
  std::string code = text.substr(first, last - first);
  // Pads with blanks or cuts to exactly four characters: " ab1!" is trimmed to "ab1" and padded to
  // "ab1 ".
  code.resize(4, ' ');
  uint32_t value = 0;
  // The first character ends up in the highest byte, so "ab1 " gives 0x61623120. The cast keeps a
  // character above 127 from spreading its sign over the other bytes.
  for (char c : code) value = (value << 8) | static_cast<uint8_t>(c);
  set(&Fields::exportCreatorCode, value);
}

// The reference stands in for the platform's alias record: the file's path as bytes.
void QVBatchSettings::setSettingsPath(const std::optional<std::filesystem::path>& path) {
  std::error_code ec;
  if (!path || path->empty() || !std::filesystem::exists(*path, ec)) {
    fields_.settingsAliasHandle.reset();
    return;
  }
  // Made absolute so that the reference does not depend on the working directory at the time it is
  // read.
  std::string text = std::filesystem::absolute(*path, ec).string();
  fields_.settingsAliasHandle = PlistData(text.begin(), text.end());
}

std::optional<std::filesystem::path> QVBatchSettings::settingsPath() const {
  if (!fields_.settingsAliasHandle || fields_.settingsAliasHandle->empty()) return std::nullopt;
  const auto& bytes = *fields_.settingsAliasHandle;
  std::filesystem::path path(std::string(bytes.begin(), bytes.end()));
  std::error_code ec;
  // Checked at each call, since the file may have been moved or deleted after the reference was
  // made. A folder, which setSettingsPath accepts, yields nothing here.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::shared_ptr<QVSettings> QVBatchSettings::settings() const {
  auto path = settingsPath();
  if (!path) return nullptr;
  return QVSettings::initWithFileAtPath(*path, services_);
}

std::vector<std::unique_ptr<QVBatchSettings>> readSavedBatchSettings() {
  std::vector<std::unique_ptr<QVBatchSettings>> recipes;
  const auto folder = QVBatchSettings::getBatchSettingsFolderPath();
  if (!folder) return recipes;
  std::error_code ec;
  // An error while listing ends the walk without an exception, and the recipes read up to then are
  // returned.
  for (std::filesystem::recursive_directory_iterator it(*folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // The extension must match exactly, including case. A matching file that is refused is skipped
    // without ending the walk.
    if (it->path().extension() != ".qmbsf") continue;
    if (auto recipe = QVBatchSettings::initWithFileAtPath(it->path()))
      recipes.push_back(std::move(recipe));
  }
  return recipes;
}
