#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/imagewindow/image_window_core.h"

namespace app_test {

// A window surface without widgets: it keeps the title, status texts and notice, reports strip
// changes, ignores the rest and offers an 800x600 preview area.
class QuietSurface : public ImageWindowSurface {
 public:
  void showWindow() override {}
  void closeWindow() override {}
  void setTitle(const std::string& text) override { title = text; }
  void setStatus(const StatusTexts& texts) override { status = texts; }
  void setCountText(const std::string&) override {}
  void setZoomText(const std::string&) override {}
  void setInfoFields(const std::vector<std::pair<std::string, std::string>>&) override {}
  void setupNewImage(QVSize) override {}
  void setupImageOrientation(float, float, bool, bool) override {}
  void setupCrop(bool, int32_t, const QVRect&) override {}
  void setViewScale(float) override {}
  void centreOn(double, double) override {}
  QVSize previewContentSize() const override { return {800, 600}; }
  std::pair<double, double> viewCentre() const override { return {0.5, 0.5}; }
  void stripChanged() override {
    if (onStripChanged) onStripChanged();
  }
  void frameChanged() override {}
  void beep() override {}
  void setBusy(bool) override {}
  void setNotice(const std::string& text) override { notice = text; }
  std::string title;
  StatusTexts status;
  std::string notice;
  std::function<void()> onStripChanged;
};

// The links of a window core over `surface`, with no settings panel and no screen profile.
inline ImageWindowCore::Links quietLinks(ImageWindowSurface& surface,
                                         foundation::UserDefaults& defaults, PromptPort& prompt) {
  ImageWindowCore::Links links;
  links.surface = &surface;
  links.defaults = &defaults;
  links.prompt = &prompt;
  links.services = std::make_shared<ProcessorServices>();
  links.display = std::make_shared<DisplayTransform>(nullptr);
  return links;
}

// Answers every prompt with its first button.
class NoPrompt : public PromptPort {
 public:
  int ask(const PromptAlert&) override { return 0; }
};

}  // namespace app_test
