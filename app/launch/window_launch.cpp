/*
 * Builds the alert for a fatal failure and runs the optional choice of images at launch, where the
 * open panel may be followed by one question and a second try.
 */
#include "app/launch/window_launch.h"

namespace {

constexpr const char* kShowOpenDialogKey = "ShowOpenDialogOnLaunch";
// "Yes" is the first entry of the button list passed to ask, so this number has to change if the
// buttons are reordered.
constexpr int kChooseNow = 0;  // "Yes"

}  // namespace

PromptAlert criticalFailureAlert(std::string_view message) {
  return {PromptAlert::Style::Critical, "Critical Failure", std::string(message), {"OK"}};
}

std::vector<std::string> chooseImagesAtLaunch(
    foundation::UserDefaults& defaults, PromptPort& prompt,
    const std::function<std::vector<std::string>()>& runOpenPanel) {
  if (!defaults.bool_for_key(kShowOpenDialogKey)) return {};
  bool asked = false;
  for (;;) {
    std::vector<std::string> chosen = runOpenPanel();
    // The flag limits the question to one: a second cancel returns the empty list, so the panel
    // runs at most twice.
    if (!chosen.empty() || asked) return chosen;
    asked = true;
    const int answer = prompt.ask(
        {PromptAlert::Style::Informational,
         "No Image(s) Selected for Editing.",
         "You can also open images from a file manager, by opening them with Ostravel "
         "Rezaruvav or by dropping them on the image window, or by choosing Open from the File "
         "menu at any time. If you are batch "
         "processing you may simply not want to open any images for editing.\n\nWould you like "
         "to choose images for editing now?",
         {"Yes", "No"}});
    if (answer != kChooseNow) return {};
  }
}
