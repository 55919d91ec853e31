/*
 * Fills the input and working profile popups, keeps their entries in step with the image and the
 * settings, and applies the user's choice to the settings. Image refreshes enable or disable
 * entries; settings refreshes retitle entry 0, pick the selected entry and record its index in the
 * controller. The change actions compare the selection with that recorded index, so code that
 * moves a selection has to keep the two in agreement or mean to trigger a change. One
 * ProfilePopups object, shared by the handlers, keeps the profiles that entry 0 restores.
 */
#include "app/settingspanel/profile_popups.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document/image_document.h"
#include "app/metadata/document_metadata.h"
#include "app/settingspanel/panel_profiles.h"
#include "app/settingspanel/settings_controller.h"
#include "color/dng_camera_color.h"
#include "color/profiles_list.h"
#include "settings/qv_settings.h"

namespace {

// Input kinds the entries store.
constexpr int32_t kKindEmbedded1 = 15;
constexpr int32_t kKindEmbedded2 = 16;
constexpr int32_t kKindDngMatrixFile = 17;
constexpr int32_t kKindDngMatrixDefault = 18;
constexpr int32_t kKindDngProfileFile = 19;
constexpr int32_t kKindDngProfileDefault = 20;
constexpr int32_t kKindDngProfileLoaded = 21;

constexpr const char* kEmbedded1Title = "Embedded Profile 1";
constexpr const char* kEmbedded2Title = "Embedded Profile 2";
constexpr const char* kNoLoadedProfileTitle = "DNG Camera Profile (none)";
constexpr const char* kBundledHeading = "Ostravel Rezaruvav Bundled Profiles";

// The handles hold their own references, so the profiles outlive their replacement in the settings
// when the user picks another entry and later goes back to entry 0.
struct ProfilePopups {
  // What entry 0 of each popup applies again: the shown settings' own profiles.
  IccProfileHandle settingsSrcProfile;
  IccProfileHandle settingsWorkingProfile;
};

// An empty name list adds neither separator nor heading. The heading carries the same tag as the
// names below it and is kept from being chosen only by being disabled; the names are later loaded
// by title, so a title must stay the exact profile name.
void appendNamed(std::vector<PopupItem>& items, const char* heading,
                 const std::vector<std::string>& names) {
  if (names.empty()) return;
  items.push_back(PopupItem::separatorItem());
  items.emplace_back(kInputTagNamed, heading, false);
  for (const std::string& name : names) items.emplace_back(kInputTagNamed, name);
}

// The first thirteen entries have fixed positions, 0 to 12, with "Custom" at 5 and the second
// embedded profile at 12. System names follow a separator at 13 and a heading at 14, so the first
// one is at 15. Entries that depend on the image or on a loaded camera profile start disabled and
// wait for a refresh to enable them.
std::vector<PopupItem> inputItems(const PanelProfiles& profiles) {
  std::vector<PopupItem> items{
      {kInputTagNamed, "Input Profile"},
      PopupItem::separatorItem(),
      {kInputTagLoadDngProfile, "Load DNG Camera Profile from DCP or DNG..."},
      PopupItem::separatorItem(),
      {kInputTagNamed, kBundledHeading, false},
      {kInputTagCustom, "Custom"},
      {kInputTagDngMatrixDefault, "DNG Matrix Color Default", false},
      {kInputTagDngMatrixFile, "DNG Matrix Color (use DNG file metadata)", false},
      {kInputTagDngProfileDefault, "DNG Camera Profile Default", false},
      {kInputTagDngProfileFile, "DNG Camera Profile (use DNG file metadata)", false},
      {kInputTagDngProfileLoaded, kNoLoadedProfileTitle, false},
      {kInputTagEmbedded1, kEmbedded1Title, false},
      {kInputTagEmbedded2, kEmbedded2Title, false},
  };
  appendNamed(items, "System Input Profiles", profiles.inputProfileNames());
  return items;
}

// Entry 0 and the named profiles share kInputTagNamed, while the five common spaces have tags of
// their own. workingProfileChange therefore tells entry 0 by its index, the common spaces by tag
// and the rest by title.
std::vector<PopupItem> workingItems(const PanelProfiles& profiles) {
  std::vector<PopupItem> items{
      {kInputTagNamed, "Use Output Profile"},
      PopupItem::separatorItem(),
      {kInputTagNamed, "Common Profiles", false},
      {kWorkingTagSRGB, "sRGB"},
      {kWorkingTagDisplayP3, "Display P3"},
      {kWorkingTagAdobeRGB, "AdobeRGB (1998)"},
      {kWorkingTagProPhotoRGB, "ProPhoto RGB"},
      {kWorkingTagRec2020, "Rec. 2020"},
  };
  appendNamed(items, kBundledHeading, profiles.ownOutputProfileNames());
  appendNamed(items, "System Display Profiles", profiles.displayProfileNames());
  return items;
}

// Sets title and enabling of the first entry with `tag` (the title kept when none is given).
void setEntry(PanelControls& controls, const char* popup, int32_t tag, bool enabled,
              std::optional<std::string> title = std::nullopt) {
  // The list is edited as a copy and handed back whole through setPopupItems. The title can be
  // moved out inside the loop because the loop ends at the first match.
  std::vector<PopupItem> items = controls.popup(popup).items;
  for (PopupItem& item : items) {
    if (item.separator || item.tag != tag) continue;
    item.enabled = enabled;
    if (title) item.title = std::move(*title);
    break;
  }
  controls.setPopupItems(popup, std::move(items));
}

void setFirstTitle(PanelControls& controls, const char* popup, std::string title) {
  std::vector<PopupItem> items = controls.popup(popup).items;
  items.front().title = std::move(title);
  controls.setPopupItems(popup, std::move(items));
}

// Depends on the settings alone, not on the image, so both image branches call it. Without a
// loaded profile the placeholder title comes back, so the name of an earlier profile does not
// linger on the disabled entry.
void showLoadedProfileEntry(QVSettingsController& controller) {
  const auto settings = controller.currentSettings();
  if (settings && settings->hasDNGCameraProfile()) {
    setEntry(controller.controls(), kInputProfilePopup, kInputTagDngProfileLoaded, true,
             settings->dngCameraProfilePrettyName());
  } else {
    setEntry(controller.controls(), kInputProfilePopup, kInputTagDngProfileLoaded, false,
             kNoLoadedProfileTitle);
  }
}

// A null profile disables the entry and restores its neutral title; otherwise the description of
// the previous image's profile would stay visible.
void showEmbeddedEntry(PanelControls& controls, int32_t tag, const IccProfile* profile,
                       const char* missingTitle) {
  if (profile) {
    setEntry(controls, kInputProfilePopup, tag, true,
             "Embedded " + QVProfilesList::getProfileDescription(profile));
  } else {
    setEntry(controls, kInputProfilePopup, tag, false, missingTitle);
  }
}

// The refresh's image-dependent entries.
void showImageEntries(QVSettingsController& controller, const QVImageDocument* document) {
  PanelControls& controls = controller.controls();
  const _QVImageInfo* info = document ? document->info() : nullptr;
  // Without image information the DNG entries are disabled by walking a numeric range of tags, so
  // the order of the tag values decides which entries are reached. A tag added inside that range
  // would be disabled here too.
  if (!info) {
    // The image's DNG data is gone; a loaded camera profile belongs to the settings.
    for (int32_t tag = kInputTagDngMatrixDefault; tag <= kInputTagDngProfileFile; ++tag)
      setEntry(controls, kInputProfilePopup, tag, false);
    showLoadedProfileEntry(controller);
    return;
  }
  showEmbeddedEntry(controls, kInputTagEmbedded1, info->colour.embedded_icc_profile1,
                    kEmbedded1Title);
  showEmbeddedEntry(controls, kInputTagEmbedded2, info->colour.embedded_icc_profile2,
                    kEmbedded2Title);
  setEntry(controls, kInputProfilePopup, kInputTagDngMatrixDefault,
           QVDNGColorSpec::hasDefaultDNGColorSpecForCamera(
               document_metadata::dngUniqueCameraModel(*info)));
  // Both "use DNG file metadata" entries hang on the same test here; updateDNGColorDefaultOptions
  // sets them by separate tests.
  const bool dng = info->dng.dng_img_data != nullptr;
  setEntry(controls, kInputProfilePopup, kInputTagDngMatrixFile, dng);
  setEntry(controls, kInputProfilePopup, kInputTagDngProfileFile, dng);
  showLoadedProfileEntry(controller);
}

// The entries tried, in order, for a stored input kind.
std::vector<int32_t> entriesForKind(int32_t kind) {
  switch (kind) {
    case kKindEmbedded1:
      return {kInputTagEmbedded1};
    case kKindEmbedded2:
      return {kInputTagEmbedded2, kInputTagEmbedded1};
    case kKindDngMatrixFile:
      return {kInputTagDngMatrixFile, kInputTagDngMatrixDefault};
    case kKindDngMatrixDefault:
      return {kInputTagDngMatrixDefault};
    case kKindDngProfileFile:
      return {kInputTagDngProfileFile, kInputTagDngProfileDefault};
    case kKindDngProfileDefault:
      return {kInputTagDngProfileDefault};
    case kKindDngProfileLoaded:
      return {kInputTagDngProfileLoaded, kInputTagDngProfileDefault};
    default:
      return {};
  }
}

size_t inputIndexForKind(const PopupState& popup, int32_t kind) {
  // The outer loop runs over the tags so that preference beats position. For kind 17 the file
  // matrix at index 7 wins over the default matrix at index 6 when both are enabled; with the file
  // matrix disabled the result is 6, and with both disabled it is 0.
  for (const int32_t tag : entriesForKind(kind)) {
    for (size_t index = 0; index < popup.items.size(); ++index) {
      const PopupItem& item = popup.items[index];
      if (!item.separator && item.tag == tag && item.enabled) return index;
    }
  }
  // Entry 0 can stand for any profile, since its title is the settings' own description.
  return 0;
}

void showSettingsProfiles(QVSettingsController& controller, ProfilePopups& state,
                          const QVSettings& settings) {
  PanelControls& controls = controller.controls();
  // Only titles and selections change here; the settings are not written. The search for the input
  // entry reads the enabled flags, so these must already match the current image when this runs.
  setFirstTitle(controls, kInputProfilePopup, settings.srcProfileDescription());
  const size_t input = inputIndexForKind(controls.popup(kInputProfilePopup),
                                         settings.srcProfileType());
  controls.selectPopupIndex(kInputProfilePopup, input);
  // Recording the index along with the selection makes the change action treat this entry as the
  // one in use, so picking it again does nothing.
  controller.setCurrentInputProfileIndex(static_cast<int32_t>(input));
  setFirstTitle(controls, kWorkingProfilePopup, settings.workingProfileDescription());
  // The working popup goes back to entry 0 whatever the profile is, because that entry's title now
  // describes it. A picked "Display P3" is thus shown through entry 0 after the next settings
  // refresh.
  controls.selectPopupIndex(kWorkingProfilePopup, 0);
  controller.setCurrentWorkingProfileIndex(0);
  // Taken at each refresh, so entry 0 restores the profiles of the settings last shown, not those
  // of a choice made since.
  state.settingsSrcProfile = icc_profile_retain(settings.srcProfile());
  state.settingsWorkingProfile = icc_profile_retain(settings.workingProfile());
}

void profileLoadFailed(QVSettingsController& controller) {
  controller.prompt().ask({PromptAlert::Style::Warning,
                           "Profile Load Failed",
                           "Unable to load selected profile.",
                           {"OK"}});
}

// The inverse of the first choice in entriesForKind. No value means that the tag names no stored
// kind, and the caller goes on to named profiles and "Custom".
std::optional<int32_t> inputKindForTag(int32_t tag) {
  switch (tag) {
    case kInputTagEmbedded1:
      return kKindEmbedded1;
    case kInputTagEmbedded2:
      return kKindEmbedded2;
    case kInputTagDngMatrixDefault:
      return kKindDngMatrixDefault;
    case kInputTagDngMatrixFile:
      return kKindDngMatrixFile;
    case kInputTagDngProfileDefault:
      return kKindDngProfileDefault;
    case kInputTagDngProfileFile:
      return kKindDngProfileFile;
    case kInputTagDngProfileLoaded:
      return kKindDngProfileLoaded;
    default:
      return std::nullopt;
  }
}

void inputProfileChange(QVSettingsController& controller, ProfilePopups& state) {
  const PopupState& popup = controller.controls().popup(kInputProfilePopup);
  if (!popup.selectedIndex) return;
  const size_t index = *popup.selectedIndex;
  // A copy, because switchToCustom below may lead to a refresh that replaces the popup's items
  // while the tag and title are still needed.
  const PopupItem item = popup.items[index];
  // The load entry runs its own action; the popup keeps showing the profile in use.
  if (item.tag == kInputTagLoadDngProfile) {
    returnInputProfilePopup(controller);
    return;
  }
  // Picking the entry in use ends here, before the settings become custom.
  // chooseLoadedDNGCameraProfile records -1 first to get past this test.
  if (static_cast<int32_t>(index) == controller.currentInputProfileIndex()) return;
  if (!controller.currentSettings()) return;
  controller.switchToCustom();
  QVSettings& settings = *controller.currentSettings();
  bool chosen = true;
  // Entry 0 has to be tested by index before the tags: it carries kInputTagNamed, and its title
  // would otherwise be looked up as a profile name.
  if (index == 0) {
    settings.setSrcProfile(state.settingsSrcProfile.get());
  } else if (const auto kind = inputKindForTag(item.tag)) {
    settings.setSrcProfileType(*kind);
  } else if (item.tag == kInputTagNamed) {
    const IccProfileHandle profile = controller.panelProfiles().loadInputProfile(item.title);
    // A failed load leaves the source profile as it was; the popup then returns to the recorded
    // index, which is updated only after a successful choice.
    if (profile) settings.setSrcProfile(profile.get());
    chosen = profile != nullptr;
  } else {
    // "Custom": no profile, so the custom primaries apply.
    settings.setSrcProfile(nullptr);
  }
  if (chosen) {
    controller.setCurrentInputProfileIndex(static_cast<int32_t>(index));
  } else {
    profileLoadFailed(controller);
    returnInputProfilePopup(controller);
  }
  controller.tellProcessor(SettingsGroup::InputProfile);
}

// No value covers the named profiles, which workingProfileChange then loads by title.
std::optional<StandardColorSpace> standardSpaceForTag(int32_t tag) {
  switch (tag) {
    case kWorkingTagSRGB:
      return StandardColorSpace::SRGB;
    case kWorkingTagAdobeRGB:
      return StandardColorSpace::AdobeRGB;
    case kWorkingTagProPhotoRGB:
      return StandardColorSpace::ProPhotoRGB;
    case kWorkingTagDisplayP3:
      return StandardColorSpace::DisplayP3;
    case kWorkingTagRec2020:
      return StandardColorSpace::Rec2020;
    default:
      return std::nullopt;
  }
}

void workingProfileChange(QVSettingsController& controller, ProfilePopups& state) {
  PanelControls& controls = controller.controls();
  const PopupState& popup = controls.popup(kWorkingProfilePopup);
  if (!popup.selectedIndex) return;
  const size_t index = *popup.selectedIndex;
  if (static_cast<int32_t>(index) == controller.currentWorkingProfileIndex()) return;
  if (!controller.currentSettings()) return;
  // Copied before switchToCustom for the same reason as in inputProfileChange: the popup's items
  // may be replaced before the title is used.
  const PopupItem item = popup.items[index];
  controller.switchToCustom();
  QVSettings& settings = *controller.currentSettings();
  bool chosen = true;
  // Tested first, since the tag of entry 0 belongs to no standard space and its title would be
  // taken for the name of a profile to load.
  if (index == 0) {
    settings.setWorkingProfile(state.settingsWorkingProfile.get());
  } else if (const auto space = standardSpaceForTag(item.tag)) {
    // A space the application could not load leaves no working profile: the output's serves.
    settings.setWorkingProfile(controller.panelProfiles().standardProfile(*space));
  } else {
    const IccProfileHandle profile = controller.panelProfiles().loadWorkingProfile(item.title);
    if (profile) settings.setWorkingProfile(profile.get());
    chosen = profile != nullptr;
  }
  if (chosen) {
    controller.setCurrentWorkingProfileIndex(static_cast<int32_t>(index));
  } else {
    profileLoadFailed(controller);
    // The recorded index still names the entry in use, because a failed load does not update it.
    controls.selectPopupIndex(kWorkingProfilePopup,
                              static_cast<size_t>(controller.currentWorkingProfileIndex()));
  }
  controller.tellProcessor(SettingsGroup::WorkingProfile);
}

std::optional<std::string> selectedTitle(const PopupState& popup) {
  if (!popup.selectedIndex) return std::nullopt;
  return popup.items[*popup.selectedIndex].title;
}

// The first entry with the title wins, and a title that has vanished from the list falls back to
// entry 0. Separators are skipped.
void reselectTitle(PanelControls& controls, const char* popup, const std::string& title) {
  const std::vector<PopupItem>& items = controls.popup(popup).items;
  const auto found = std::find_if(items.begin(), items.end(), [&title](const PopupItem& item) {
    return !item.separator && item.title == title;
  });
  controls.selectPopupIndex(popup, found == items.end() ? 0 : found - items.begin());
}

void updateProfilesList(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  // Titles are kept instead of indices because a changed list shifts positions: one more bundled
  // profile moves each system display profile down by one. They have to be read before
  // setPopupItems replaces the lists.
  const auto input = selectedTitle(controls.popup(kInputProfilePopup));
  const auto working = selectedTitle(controls.popup(kWorkingProfilePopup));
  controls.setPopupItems(kInputProfilePopup, inputItems(controller.panelProfiles()));
  controls.setPopupItems(kWorkingProfilePopup, workingItems(controller.panelProfiles()));
  // The rebuilt lists have their initial titles and disabled entries, so the window must be
  // refreshed even though the settings are the same. Clearing the record of the last update comes
  // first for that reason, and the old titles are reselected last, after the refresh has set its
  // own selections.
  controller.clearLastSettingsUpdated();
  controller.updateSettingsWindow();
  if (input) reselectTitle(controls, kInputProfilePopup, *input);
  if (working) reselectTitle(controls, kWorkingProfilePopup, *working);
}

}  // namespace

void addProfilePopups(QVSettingsController& controller) {
  // The handlers that capture this pointer share one object and keep it alive after this function
  // returns. Its handles are empty until the first settings refresh fills them.
  auto state = std::make_shared<ProfilePopups>();
  PanelControls& controls = controller.controls();
  controls.definePopup(kInputProfilePopup, inputItems(controller.panelProfiles()));
  controls.definePopup(kWorkingProfilePopup, workingItems(controller.panelProfiles()));
  controller.setControlAction(kInputProfileAction, [&controller, state](const ControlSender&) {
    inputProfileChange(controller, *state);
  });
  controller.setControlAction(kWorkingProfileAction, [&controller, state](const ControlSender&) {
    workingProfileChange(controller, *state);
  });
  controller.addImageRefresh([&controller](const QVImageDocument* document) {
    showImageEntries(controller, document);
  });
  controller.addSettingsRefresh([&controller, state](const QVSettings& settings) {
    showSettingsProfiles(controller, *state, settings);
  });
  // A change in the installed profiles rebuilds both popups, since their named entries are read
  // from the lists only when the items are built.
  controller.followNotification(QVProfilesList::kProfilesListModified,
                                [&controller] { updateProfilesList(controller); });
}

void updateDNGColorDefaultOptions(QVSettingsController& controller) {
  const std::shared_ptr<QVImageDocument>& document = controller.currentImageDocument();
  PanelControls& controls = controller.controls();
  const _QVImageInfo* info = document ? document->info() : nullptr;
  // Passing no document takes the branch that disables the DNG entries and still shows a camera
  // profile held by the settings.
  if (!info) {
    showImageEntries(controller, nullptr);
    return;
  }
  setEntry(controls, kInputProfilePopup, kInputTagDngMatrixDefault,
           QVDNGColorSpec::hasDefaultDNGColorSpecForCamera(
               document_metadata::dngUniqueCameraModel(*info)));
  // The matrix entry needs a colour spec from the document, while the profile entry below needs
  // only a DNG image, so one can be enabled without the other.
  setEntry(controls, kInputProfilePopup, kInputTagDngMatrixFile,
           document->dngColorSpec() != nullptr);
  // With this entry disabled, the fallback for kinds 19 and 21 finds nothing here and ends at
  // entry 0.
  setEntry(controls, kInputProfilePopup, kInputTagDngProfileDefault, false);
  setEntry(controls, kInputProfilePopup, kInputTagDngProfileFile, document_metadata::isDNG(*info));
  showLoadedProfileEntry(controller);
}

// Restores the selection without running the popup's action. The recorded index must be a real
// one, not the temporary -1 of chooseLoadedDNGCameraProfile.
void returnInputProfilePopup(QVSettingsController& controller) {
  controller.controls().selectPopupIndex(
      kInputProfilePopup, static_cast<size_t>(controller.currentInputProfileIndex()));
}

void chooseLoadedDNGCameraProfile(QVSettingsController& controller) {
  // The entry gets its title and is enabled before it is selected, so the popup never shows the
  // "(none)" title for a loaded profile.
  showLoadedProfileEntry(controller);
  controller.controls().selectPopupTag(kInputProfilePopup, kInputTagDngProfileLoaded);
  // Loading a second profile while the loaded entry is already in use would leave the index at 10,
  // and inputProfileChange would return early. With -1 the comparison fails, the kind is stored,
  // the processor is told, and the action records 10 again. The settings must exist at this point,
  // or the action returns before it replaces the -1.
  controller.setCurrentInputProfileIndex(-1);
  controller.sendAction(kInputProfileAction, ControlSender::control());
}
