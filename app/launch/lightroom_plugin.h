#pragma once

#include <filesystem>
#include <optional>

#include "app/base/prompt_port.h"

// The photo-library plug-in: a folder among the application's resources, copied into the
// library program's modules folder inside the user's data folder.
namespace lightroom_plugin {

inline constexpr const char* kBundleName = "OstravelRezaruvav.lrplugin";
// Where the plug-in goes, below the user's data folder.
inline constexpr const char* kModulesFolder = "Adobe/Lightroom/Modules";

enum class InstallOutcome { Installed, CopyFailed, ResourceMissing };

// Copies `bundle` (none when the resources lack it) into `dataFolder` (made when missing; none
// when there is no data folder), replacing an earlier copy. The earlier copy stays until the
// new one is complete, so a failed copy leaves the installed plug-in as it was.
InstallOutcome install(const std::optional<std::filesystem::path>& bundle,
                       const std::optional<std::filesystem::path>& dataFolder);

// The alert that tells the user how the installation ended.
PromptAlert outcomeAlert(InstallOutcome outcome);

}  // namespace lightroom_plugin
