/*
 * Installs the plug-in folder by copying it beside its destination and then swapping it in with
 * renames. The install step checks the source and makes the folders, the copy step does the swap,
 * and the outcome is turned into an alert for the user. Failures come back as an outcome, so the
 * caller needs to handle no file system error codes.
 */
#include "app/launch/lightroom_plugin.h"

#include <system_error>

#include "app/base/file_names.h"

namespace fs = std::filesystem;

namespace lightroom_plugin {

namespace {

constexpr const char* kErrorTitle = "Install Lightroom Plug-in Error.";
// Beside the installed copy while it is being made, so that the last step is a rename.
constexpr const char* kPartialSuffix = ".partial";
constexpr const char* kReplacedSuffix = ".replaced";

// Both side folders share the target's parent, which keeps the renames within one directory. True
// is returned after the new copy has taken the target's name.
bool copyComplete(const fs::path& bundle, const fs::path& target) {
  std::error_code ec;
  const fs::path partial = target.string() + kPartialSuffix;
  const fs::path replaced = target.string() + kReplacedSuffix;
  // Leftovers of an interrupted run would otherwise mix with the new copy or block the rename.
  fs::remove_all(partial, ec);
  fs::remove_all(replaced, ec);
  try {
    // Links stay links: the bundle's contents are copied, never what a link points at.
    fs::copy(bundle, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  } catch (const fs::filesystem_error&) {
    // A thrown error joins the reported ones, so both reach the same cleanup.
    ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) {
    fs::remove_all(partial, ec);
    return false;
  }
  const bool hadCopy = file_names::something_at(target);
  if (hadCopy) {
    // A folder cannot be renamed onto one that has contents, so the earlier copy steps aside
    // first.
    fs::rename(target, replaced, ec);
    if (ec) {
      fs::remove_all(partial, ec);
      return false;
    }
  }
  fs::rename(partial, target, ec);
  if (ec) {
    // Puts the earlier copy back under its name. `ec` is overwritten here, which is why the result
    // is a plain false.
    if (hadCopy) fs::rename(replaced, target, ec);
    fs::remove_all(partial, ec);
    return false;
  }
  // The new copy is already in place, so an error in this removal does not change the result.
  fs::remove_all(replaced, ec);
  return true;
}

}  // namespace

InstallOutcome install(const std::optional<fs::path>& bundle,
                       const std::optional<fs::path>& dataFolder) {
  std::error_code ec;
  if (!bundle || !fs::is_directory(*bundle, ec) || !dataFolder) return InstallOutcome::ResourceMissing;
  fs::create_directories(*dataFolder, ec);
  // The folder's presence decides, not the error code of its creation. A data folder that cannot
  // be made counts as ResourceMissing, a modules folder as CopyFailed.
  if (!fs::is_directory(*dataFolder, ec)) return InstallOutcome::ResourceMissing;
  const fs::path modules = *dataFolder / kModulesFolder;
  fs::create_directories(modules, ec);
  if (!fs::is_directory(modules, ec)) return InstallOutcome::CopyFailed;
  return copyComplete(*bundle, modules / kBundleName) ? InstallOutcome::Installed
                                                      : InstallOutcome::CopyFailed;
}

PromptAlert outcomeAlert(InstallOutcome outcome) {
  switch (outcome) {
    case InstallOutcome::Installed:
      return {PromptAlert::Style::Informational, "Lightroom Plug-in Installed.",
              "Ostravel Rezaruvav commands will now be available from the \"Plug-In Extras\" item "
              "found in both Lightroom's File and Library menus. You may need to quit and restart "
              "Lightroom if it was already running for the items to appear.",
              {"OK"}};
    case InstallOutcome::CopyFailed:
      return {PromptAlert::Style::Warning, kErrorTitle,
              "Unable to copy the Lightroom plug-in data to Lightroom's plug-in folder. Make sure "
              "Lightroom 4 or later is installed on your system prior to installing the plug-in.",
              {"OK"}};
    case InstallOutcome::ResourceMissing:
      break;
  }
  return {PromptAlert::Style::Warning, kErrorTitle,
          "Unable to load the Lightroom plug-in data from resources.", {"OK"}};
}

}  // namespace lightroom_plugin
