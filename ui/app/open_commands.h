#pragma once

#include <functional>
#include <string>
#include <vector>

class PromptPort;
class QMenu;
class QVImageWindowController;
namespace foundation {
class UserDefaults;
}

// File ▸ Open… and the choice between opening files for editing and sending them to the batch
// window. `open` gets the paths chosen in the open panel.
void addOpenCommands(QMenu* fileMenu, QVImageWindowController& window,
                     foundation::UserDefaults& defaults, PromptPort& prompt,
                     std::function<void(const std::vector<std::string>&)> open);
