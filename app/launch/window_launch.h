#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/prompt_port.h"
#include "platform/foundation/user_defaults.h"

// The alert shown when a part the application cannot run without is not made; the
// application then ends with status 1.
PromptAlert criticalFailureAlert(std::string_view message);
inline constexpr std::string_view kImageWindowFailure =
    "Could not create image window, application will now exit.";

// After launching with no images handed over: when "ShowOpenDialogOnLaunch" says so, runs the
// open panel (`runOpenPanel` gives the chosen paths, none when cancelled). The first cancel
// asks whether to choose images now; "Yes" runs the panel again. Gives the chosen paths.
std::vector<std::string> chooseImagesAtLaunch(
    foundation::UserDefaults& defaults, PromptPort& prompt,
    const std::function<std::vector<std::string>()>& runOpenPanel);
