#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "color/folder_watcher.h"
#include "color/installed_profiles.h"
#include "platform/icc/icc_profile.h"

// The catalogue of profiles a user picks by name: the application's own (resource folders
// "InputProfiles", "OutputProfiles", "ObsoleteProfiles") and the RGB profiles installed on
// the system. A name is a profile's description. Each part is read when first needed: a name
// that the resources answer reads no installed profile. From its first reading on, the
// installed part is refilled when the profile folders change, and each change of the
// installed set is announced once with "ProfilesListModified" (object: the catalogue) on the
// default notification centre.
class QVProfilesList {
 public:
  static constexpr const char* kProfilesListModified = "ProfilesListModified";

  struct Locations {
    std::filesystem::path resources;               // holds the three resource folders
    std::vector<std::filesystem::path> installed;  // searched in this order, and watched
    std::chrono::milliseconds latency{3000};       // quiet time before a change is read
    // Runs the re-read after a change; by default on the main queue, so that the
    // notification arrives on the main thread as the windows expect.
    std::function<void(std::function<void()>)> deliver;
  };

  // The application's resources ("icc" among them) and the XDG profile folders:
  // $XDG_DATA_HOME/icc, ~/.color/icc, /usr/share/color/icc, /usr/local/share/color/icc.
  static Locations defaultLocations();

  // The one catalogue of the application, made on first use; never destroyed.
  static QVProfilesList& sharedProfilesList();

  explicit QVProfilesList(Locations locations);
  ~QVProfilesList();
  QVProfilesList(const QVProfilesList&) = delete;
  QVProfilesList& operator=(const QVProfilesList&) = delete;

  // The description; "None" for no profile, "No Description" for a profile without one.
  static std::string getProfileDescription(const IccProfile* profile);

  using ProfileMap = std::map<std::string, std::filesystem::path>;
  ProfileMap defaultInputProfiles();
  ProfileMap inputProfiles();  // installed input profiles and device links
  ProfileMap defaultOutputProfiles();
  ProfileMap displayProfiles();  // installed display and colour-space profiles
  ProfileMap outputProfiles();   // installed printer profiles

  // The names of each map, sorted without regard to case.
  std::vector<std::string> defaultInputProfilesNameList();
  std::vector<std::string> inputProfilesNameList();
  std::vector<std::string> defaultOutputProfilesNameList();
  std::vector<std::string> displayProfilesNameList();
  std::vector<std::string> outputProfilesNameList();

  // Opens a profile by name (the caller owns the result), or null. The last profile of each
  // kind is kept: asking again for the same name gives the same profile without reading
  // the file. A name that is not found is tried once more with control characters trimmed
  // from both ends; the obsolete profiles answer working and output loads by exact name only.
  IccProfileHandle loadInputProfile(const std::string& name);
  IccProfileHandle loadWorkingProfile(const std::string& name);
  IccProfileHandle loadOutputProfile(const std::string& name);

  // Reads both parts now (and starts watching) instead of at their first use.
  void readAllProfiles();
  void findProfiles();  // reads the installed profiles again; announces a change

 private:
  struct Cache {
    IccProfileHandle profile;
    std::string name;
  };
  struct Life;

  void readResourceProfiles();
  void findDefaultProfiles();
  bool rescanInstalled();  // whether the installed set changed
  void prepForIterate();
  void installed_profile_callback(const InstalledProfile& profile);
  IccProfileHandle load(Cache& cache, const std::string& name,
                        const std::vector<const ProfileMap*>& exact,
                        const std::vector<const ProfileMap*>& trimmed);
  ProfileMap copy(const ProfileMap& map) const;
  std::vector<std::string> names(const ProfileMap& map) const;
  // The first of `exact` is a resource map; a name it holds needs no installed profile.
  bool inResources(const Cache& cache, const std::string& name,
                   const std::vector<const ProfileMap*>& exact) const;

  mutable std::mutex profilesLock_;
  ProfileMap defaultInputProfiles_, inputProfiles_, defaultOutputProfiles_, displayProfiles_,
      outputProfiles_, obsoleteProfiles_;
  uint32_t cmIterateSeed_ = 0;
  bool freshIterate_ = false;
  Cache lastLoadedInputProfile_, lastLoadedWorkingProfile_, lastLoadedOutputProfile_;

  std::filesystem::path resources_;
  std::chrono::milliseconds latency_;
  std::function<void(std::function<void()>)> deliver_;
  std::once_flag resourcesRead_, installedRead_;
  InstalledProfileScanner scanner_;
  std::shared_ptr<Life> life_;  // lets a delivered re-read outlive the catalogue safely
  std::unique_ptr<FolderWatcher> watcher_;
};
