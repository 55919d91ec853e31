/*
 * Applies a cursor tool choice to the views of the top-level image windows that exist at that
 * moment, through one shared walk to which both overrides pass their step.
 */
#include "ui/settingspanel/image_window_cursor_tools.h"

#include <QApplication>
#include <QWidget>

#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window.h"

namespace {

template <typename Step>
void forEachImageView(Step step) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<QVImageWindowController*>(widget)) {
      // A window without a view is skipped; hidden windows are visited too.
      if (QVImageView* view = window->imageView()) step(*view);
    }
  }
}

}  // namespace

void ImageWindowCursorTools::selectCursorToolInImageWindows(int32_t toolTag) {
  forEachImageView([toolTag](QVImageView& view) { view.tools().selectCursorTool(toolTag); });
}

void ImageWindowCursorTools::selectLastCursorToolInImageWindows() {
  forEachImageView([](QVImageView& view) { view.tools().selectLastCursorTool(); });
}
