/*
 * Keeps maps from profile descriptions to files, filled from the resource folders and from a scan
 * of the installed profiles, and opens profiles by those names. Accessors and loads first trigger
 * the reading they need, each part guarded by its own once-flag, then work on the maps under
 * profilesLock_. A folder change is delivered as a task that rescans and posts a notification when
 * the scan's seed differs. Since the lock is not recursive, the reading functions must be called
 * before taking it.
 */
#include "color/profiles_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/notification_center.h"

namespace fs = std::filesystem;

namespace {

// Packs four characters with the first in the highest byte, so "mntr" becomes 0x6D6E7472. The
// array of five counts the terminator, so a literal of another length does not compile.
constexpr uint32_t signature(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Control characters: C0, DEL, C1 and the invisible format characters.
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// The code point starting at `at` and its length in bytes; a broken sequence is one byte.
std::pair<char32_t, size_t> decodeUtf8(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 1;
  // The length check comes before any continuation byte is read, so a sequence cut off by the end
  // of the text yields its lead byte alone.
  if (length == 1 || at + length > text.size()) return {lead, 1};
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2 80
  // 8B gives 0x2, then 0x80, then 0x200B, a zero-width space that isControl accepts.
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  return {c, length};
}

// Control characters inside the text stay; a text made of nothing else becomes empty.
std::string trimControlCharacters(const std::string& text) {
  size_t first = 0;
  while (first < text.size()) {
    const auto [c, length] = decodeUtf8(text, first);
    if (!isControl(c)) break;
    first += length;
  }
  size_t last = text.size();
  while (last > first) {
    // Steps back over continuation bytes to a possible lead byte, never past what the front loop
    // kept.
    size_t start = last - 1;
    while (start > first && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [c, length] = decodeUtf8(text, start);
    // The decoded character must end exactly at `last`; otherwise the tail is a broken sequence
    // and trimming stops there.
    if (start + length != last || !isControl(c)) break;
    last = start;
  }
  return text.substr(first, last - first);
}

// Compares byte by byte. The casts matter because tolower is undefined for negative char values,
// which bytes above 0x7F can be.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

// "D", else "D-01", "D-02", ... whichever no map holds yet.
std::string uniqueName(const std::string& description,
                        std::initializer_list<const QVProfilesList::ProfileMap*> maps) {
  const auto taken = [&](const std::string& name) {
    return std::any_of(maps.begin(), maps.end(), [&](auto* map) { return map->count(name) > 0; });
  };
  std::string name = description;
  for (int counter = 1; taken(name); ++counter) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%.2d", counter);
    // The suffix goes on the original description each time, so a second clash gives "D-02" and
    // not "D-01-02". Two digits are a minimum: the hundredth try ends in "-100".
    name = description + suffix;
  }
  return name;
}

// A folder that is absent or unreadable gives an empty list, and an error midway keeps the files
// found so far. The extension match is case-sensitive.
std::vector<fs::path> resourceProfiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::error_code type_error;
    if (it->is_regular_file(type_error) && it->path().extension() == ".icc") {
      files.push_back(it->path());
    }
  }
  // Directory order is unspecified. Sorting fixes which file wins when two share a description, as
  // the later one replaces the earlier in the map.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Shared between the catalogue and its delivered tasks. The mutex guards `list`, which is null
// once the catalogue is going away.
struct QVProfilesList::Life {
  std::mutex mutex;
  QVProfilesList* list = nullptr;
};

QVProfilesList::Locations QVProfilesList::defaultLocations() {
  Locations locations;
  locations.resources = foundation::resources_folder() / "icc";
  locations.installed = {foundation::user_data_folder() / "icc",
                         foundation::home_folder() / ".color" / "icc", "/usr/share/color/icc",
                         "/usr/local/share/color/icc"};
  locations.deliver = [](std::function<void()> task) {
    dispatch::MainQueue::shared().async(std::move(task));
  };
  return locations;
}

QVProfilesList& QVProfilesList::sharedProfilesList() {
  static QVProfilesList shared(defaultLocations());
  return shared;
}

// Nothing is read or watched here; that waits for first use. Without a `deliver` function, tasks
// run at once on the calling thread.
QVProfilesList::QVProfilesList(Locations locations)
    : resources_(std::move(locations.resources)),
      latency_(locations.latency),
      deliver_(locations.deliver ? std::move(locations.deliver)
                                 : [](std::function<void()> task) { task(); }),
      scanner_(std::move(locations.installed)),
      life_(std::make_shared<Life>()) {
  life_->list = this;
}

QVProfilesList::~QVProfilesList() {
  watcher_.reset();
  // Waits for a delivered re-read that is under way; a task that runs later finds a null list or
  // an expired pointer and does nothing.
  std::lock_guard guard(life_->mutex);
  life_->list = nullptr;
}

// Concurrent first callers wait here until the one reading has finished.
void QVProfilesList::readResourceProfiles() {
  std::call_once(resourcesRead_, [this] { findDefaultProfiles(); });
}

// The first reading announces nothing: nobody can have seen the part before it. Installed
// names are made unique against the resources', so those come first.
void QVProfilesList::readAllProfiles() {
  readResourceProfiles();
  std::call_once(installedRead_, [this] {
    // Calls the rescan directly because findProfiles would come back to this function and enter
    // the same call_once again, which deadlocks.
    rescanInstalled();
    std::weak_ptr<Life> life = life_;
    // The callback captures copies of the weak pointer and of deliver_, not `this`.
    watcher_ = std::make_unique<FolderWatcher>(
        scanner_.folders(), latency_, [life, deliver = deliver_] {
          // Whether the catalogue still exists is checked inside the task, since it may be
          // destroyed between queueing and running.
          deliver([life] {
            if (auto alive = life.lock()) {
              std::lock_guard guard(alive->mutex);
              if (alive->list != nullptr) alive->list->findProfiles();
            }
          });
        });
  });
}

std::string QVProfilesList::getProfileDescription(const IccProfile* profile) {
  if (profile == nullptr) return "None";
  return icc_profile_description(profile).value_or("No Description");
}

// Only the description and path are kept; each profile is closed after its turn, and a file that
// does not open is skipped.
void QVProfilesList::findDefaultProfiles() {
  std::lock_guard lock(profilesLock_);
  const std::pair<const char*, ProfileMap*> folders[] = {
      {"InputProfiles", &defaultInputProfiles_},
      {"OutputProfiles", &defaultOutputProfiles_},
      {"ObsoleteProfiles", &obsoleteProfiles_},
  };
  for (const auto& [folder, map] : folders) {
    for (const fs::path& file : resourceProfiles(resources_ / folder)) {
      IccProfileHandle profile = icc_profile_create_from_file(file);
      if (profile == nullptr) continue;
      (*map)[getProfileDescription(profile.get())] = file;
    }
  }
}

void QVProfilesList::findProfiles() {
  readAllProfiles();
  // The rescan has released profilesLock_ by the time it returns, so an observer may query the
  // catalogue from the notification.
  if (rescanInstalled())
    foundation::NotificationCenter::default_center().post(kProfilesListModified, this);
}

bool QVProfilesList::rescanInstalled() {
  std::lock_guard lock(profilesLock_);
  // Armed before each scan, so that the first profile reported clears the previous entries.
  freshIterate_ = true;
  std::vector<InstalledProfile> installed;
  const uint32_t seed = scanner_.scan(installed);
  // An unchanged seed means the same installed set: the maps stay as they are and nothing is
  // announced.
  if (seed == cmIterateSeed_) return false;
  cmIterateSeed_ = seed;
  for (const InstalledProfile& profile : installed) installed_profile_callback(profile);
  // A set that became empty reports no profile, yet the old entries must go.
  prepForIterate();
  return true;
}

// Clears once per scan; later calls in the same scan return early, so its profiles accumulate. The
// caller holds profilesLock_.
void QVProfilesList::prepForIterate() {
  if (!freshIterate_) return;
  inputProfiles_.clear();
  displayProfiles_.clear();
  outputProfiles_.clear();
  freshIterate_ = false;
}

// Files one scanned profile into its map; the caller holds profilesLock_. Profiles of other
// classes, not in RGB, or without a description to serve as a name are passed over.
void QVProfilesList::installed_profile_callback(const InstalledProfile& profile) {
  prepForIterate();
  const uint32_t device_class = profile.device_class;
  const bool known_class = device_class == signature("mntr") || device_class == signature("prtr") ||
                           device_class == signature("scnr") || device_class == signature("link") ||
                           device_class == signature("spac");
  if (!known_class || profile.color_space != signature("RGB ") || !profile.description) return;
  const std::string& description = *profile.description;

  if (device_class == signature("scnr")) {
    inputProfiles_[uniqueName(description, {&defaultInputProfiles_, &inputProfiles_})] =
        profile.file;
  } else if (device_class == signature("link")) {
    if (profile.pcs == signature("Lab ") || profile.pcs == signature("XYZ ") ||
        profile.pcs == signature("RGB ")) {
      inputProfiles_[description] = profile.file;
    }
  } else {
    ProfileMap& map = device_class == signature("prtr") ? outputProfiles_ : displayProfiles_;
    // Names are unique across all three maps because working and output loads search them
    // together. A printer profile "Matte" becomes "Matte-01" if a resource or display profile
    // already has that name.
    map[uniqueName(description, {&defaultOutputProfiles_, &displayProfiles_, &outputProfiles_})] =
        profile.file;
  }
}

// Returns a copy made under the lock, so the caller can iterate while a re-read refills the map.
QVProfilesList::ProfileMap QVProfilesList::copy(const ProfileMap& map) const {
  std::lock_guard lock(profilesLock_);
  return map;
}

std::vector<std::string> QVProfilesList::names(const ProfileMap& map) const {
  std::vector<std::string> list;
  {
    std::lock_guard lock(profilesLock_);
    for (const auto& entry : map) list.push_back(entry.first);
  }
  // Sorts after the lock is released. Stability keeps the map's byte order for names that differ
  // only in case: "RGB" stays before "rgb".
  std::stable_sort(list.begin(), list.end(), lessIgnoringCase);
  return list;
}

// Accessors of resource maps read the resources alone; those of installed maps call
// readAllProfiles, which also starts the watcher.
QVProfilesList::ProfileMap QVProfilesList::defaultInputProfiles() {
  readResourceProfiles();
  return copy(defaultInputProfiles_);
}
QVProfilesList::ProfileMap QVProfilesList::inputProfiles() {
  readAllProfiles();
  return copy(inputProfiles_);
}
QVProfilesList::ProfileMap QVProfilesList::defaultOutputProfiles() {
  readResourceProfiles();
  return copy(defaultOutputProfiles_);
}
QVProfilesList::ProfileMap QVProfilesList::displayProfiles() {
  readAllProfiles();
  return copy(displayProfiles_);
}
QVProfilesList::ProfileMap QVProfilesList::outputProfiles() {
  readAllProfiles();
  return copy(outputProfiles_);
}

std::vector<std::string> QVProfilesList::defaultInputProfilesNameList() {
  readResourceProfiles();
  return names(defaultInputProfiles_);
}
std::vector<std::string> QVProfilesList::inputProfilesNameList() {
  readAllProfiles();
  return names(inputProfiles_);
}
std::vector<std::string> QVProfilesList::defaultOutputProfilesNameList() {
  readResourceProfiles();
  return names(defaultOutputProfiles_);
}
std::vector<std::string> QVProfilesList::displayProfilesNameList() {
  readAllProfiles();
  return names(displayProfiles_);
}
std::vector<std::string> QVProfilesList::outputProfilesNameList() {
  readAllProfiles();
  return names(outputProfiles_);
}

// Tells load whether it can skip the installed scan. `exact` must not be empty, and the lock is
// dropped on return because readAllProfiles takes it again.
bool QVProfilesList::inResources(const Cache& cache, const std::string& name,
                                 const std::vector<const ProfileMap*>& exact) const {
  std::lock_guard lock(profilesLock_);
  return (cache.profile && cache.name == name) || exact.front()->count(name) != 0;
}

IccProfileHandle QVProfilesList::load(Cache& cache, const std::string& name,
                                      const std::vector<const ProfileMap*>& exact,
                                      const std::vector<const ProfileMap*>& trimmed) {
  readResourceProfiles();
  if (!inResources(cache, name, exact)) readAllProfiles();
  std::lock_guard lock(profilesLock_);
  // Checked again because the lock was free since inResources looked. The caller gets its own
  // reference.
  if (cache.profile && cache.name == name) return icc_profile_retain(cache.profile.get());
  // Emptied before the search, so a failed load leaves nothing cached.
  cache = Cache{};

  const auto find = [](const std::vector<const ProfileMap*>& maps,
                       const std::string& key) -> const fs::path* {
    // Map order is priority: the first map holding the name wins.
    for (const ProfileMap* map : maps) {
      if (const auto it = map->find(key); it != map->end()) return &it->second;
    }
    return nullptr;
  };
  const fs::path* file = find(exact, name);
  // The name is tried untouched first, as map keys are not trimmed and may themselves carry
  // control characters.
  if (file == nullptr) file = find(trimmed, trimControlCharacters(name));
  if (file == nullptr) return nullptr;

  IccProfileHandle profile = icc_profile_create_from_file(*file);
  if (profile == nullptr) return nullptr;
  // The cache takes a second reference; the first goes to the caller.
  cache.profile = icc_profile_retain(profile.get());
  // Stores the name as requested, not the trimmed one, so that the same request hits the cache
  // next time.
  cache.name = name;
  return profile;
}

IccProfileHandle QVProfilesList::loadInputProfile(const std::string& name) {
  // The resource map must lead the exact list, since inResources looks only there.
  return load(lastLoadedInputProfile_, name, {&defaultInputProfiles_, &inputProfiles_},
              {&defaultInputProfiles_, &inputProfiles_});
}

IccProfileHandle QVProfilesList::loadWorkingProfile(const std::string& name) {
  return load(lastLoadedWorkingProfile_, name,
              {&defaultOutputProfiles_, &displayProfiles_, &outputProfiles_, &obsoleteProfiles_},
              {&defaultOutputProfiles_, &displayProfiles_, &outputProfiles_});
}

IccProfileHandle QVProfilesList::loadOutputProfile(const std::string& name) {
  // Searches the same maps as the working load but has its own cache, so alternating between the
  // two does not evict either profile.
  return load(lastLoadedOutputProfile_, name,
              {&defaultOutputProfiles_, &displayProfiles_, &outputProfiles_, &obsoleteProfiles_},
              {&defaultOutputProfiles_, &displayProfiles_, &outputProfiles_});
}
