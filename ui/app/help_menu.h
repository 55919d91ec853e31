#pragma once

#include <functional>

class PromptPort;
class QMainWindow;
class QUrl;
class QVSettingsWindow;

struct HelpMenuLinks {
  // Holds the help book: help for its focused field or shown pane, and the keys page.
  QVSettingsWindow* settingsPanel = nullptr;
  // Tells how the plug-in installation ended.
  PromptPort* prompt = nullptr;
  // Opens a web page in the user's browser.
  std::function<void(const QUrl&)> openUrl;
};

// The Help menu of `window`: the help book, the product's web pages, the photo-library plug-in,
// the acknowledgements and the About panel.
void addHelpMenu(QMainWindow& window, HelpMenuLinks links);
