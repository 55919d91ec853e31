/*
 * Builds the image window's toolbar items once, then lays them out anew whenever the arrangement
 * changes. The constructor makes the items, reads the stored configuration and calls show();
 * accepting the dialog leads to arrange(), which stores the choice before show() rebuilds the bar.
 * Items belong to the window and outlive every rebuild, while separators and spaces are deleted
 * and made again. setupToolbar() lends the commands and segments, so the segment lists must be
 * filled before it runs, and it gives the segments their icons once the bar exists.
 */
#include "ui/imagewindow/image_window_toolbar.h"

#include <algorithm>
#include <iterator>

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "app/imagewindow/view_point_mapping.h"
#include "platform/foundation/user_defaults.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/named_images.h"
#include "ui/imagewindow/toolbar_customize_dialog.h"

namespace toolbar = image_window_toolbar;

namespace {

constexpr int kSpaceWidth = 16;
constexpr int kReadoutWidth = 48;
constexpr int kScaleFieldWidth = 64;
constexpr int kSmallIcons = 20, kRegularIcons = 28;

// Default shares the text-under-icon style with IconAndLabel, as both break out to the last
// return.
Qt::ToolButtonStyle buttonStyle(toolbar::DisplayMode mode) {
  switch (mode) {
    case toolbar::DisplayMode::IconOnly:
      return Qt::ToolButtonIconOnly;
    case toolbar::DisplayMode::LabelOnly:
      return Qt::ToolButtonTextOnly;
    case toolbar::DisplayMode::Default:
    case toolbar::DisplayMode::IconAndLabel:
      break;
  }
  return Qt::ToolButtonTextUnderIcon;
}

QHBoxLayout* tightRow(QWidget* view) {
  auto* row = new QHBoxLayout(view);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  return row;
}

}  // namespace

ImageWindowToolbar::ImageWindowToolbar(QMainWindow& window, foundation::UserDefaults& defaults,
                                       Sources sources)
    : window_(window), defaults_(defaults), sources_(std::move(sources)) {
  bar_ = window_.addToolBar("Toolbar");
  bar_->setObjectName(QString::fromUtf8(toolbar::kToolbarIdentifier.data(),
                                        int(toolbar::kToolbarIdentifier.size())));
  // Every item is made now, so that its fields keep what the window shows while it is out of
  // the toolbar.
  for (std::string_view identifier : toolbar::allowedItemIdentifiers()) {
    // A repeatable item cannot be one shared action; show() makes separators and spaces for each
    // place.
    if (toolbar::isRepeatable(identifier)) continue;
    QAction* item = makeItem(*toolbar::itemDescription(identifier));
    item->setObjectName(QString::fromUtf8(identifier.data(), int(identifier.size())));
    items_.emplace(std::string(identifier), item);
  }
  configuration_ = toolbar::readConfiguration(defaults_);
  show();
}

QLabel* ImageWindowToolbar::readoutField(std::string_view name) const {
  const auto found = readoutFields_.find(name);
  return found == readoutFields_.end() ? nullptr : found->second;
}

void ImageWindowToolbar::customize() {
  auto* dialog = new ToolbarCustomizeDialog(configuration_, &window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the choice arrives by this signal. Deletion on close is deferred to
  // the event loop, so the dialog can still be read here.
  QObject::connect(dialog, &QDialog::accepted, &window_,
                   [this, dialog] { arrange(dialog->customization().configuration()); });
  dialog->open();
}

void ImageWindowToolbar::arrange(const toolbar::Configuration& configuration) {
  configuration_ = configuration;
  toolbar::writeConfiguration(defaults_, configuration_);
  show();
}

void ImageWindowToolbar::show() {
  // clear() only takes the actions off the bar. The window's items stay alive for the loop below;
  // the separators and spaces would pile up unless deleted, and deleting a space's action deletes
  // its gap widget too.
  bar_->clear();
  qDeleteAll(standardItems_);
  standardItems_.clear();
  for (const std::string& identifier : configuration_.items) {
    QAction* placed = nullptr;
    if (identifier == toolbar::kSeparator) {
      placed = bar_->addSeparator();
    } else if (identifier == toolbar::kSpace || identifier == toolbar::kFlexibleSpace) {
      auto* gap = new QWidget;
      if (identifier == toolbar::kSpace)
        gap->setFixedWidth(kSpaceWidth);
      else
        gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      placed = bar_->addWidget(gap);
    } else if (const auto item = items_.find(identifier); item != items_.end()) {
      // An action already on the bar is moved, so an identifier listed twice ends at its later
      // place. An identifier found nowhere places nothing.
      bar_->addAction(item->second);
      // Kept out of standardItems_, whose actions the next show() deletes.
      continue;
    }
    if (placed) {
      placed->setObjectName(QString::fromStdString(identifier));
      standardItems_.push_back(placed);
    }
  }
  bar_->setToolButtonStyle(buttonStyle(configuration_.displayMode));
  const int side =
      configuration_.sizeMode == toolbar::SizeMode::Regular ? kRegularIcons : kSmallIcons;
  bar_->setIconSize(QSize(side, side));
  readouts_ = toolbar::readoutItems(configuration_.items);
}

QAction* ImageWindowToolbar::makeItem(const toolbar::ItemDescription& item) {
  const QString label = QString::fromUtf8(item.label.data(), int(item.label.size()));
  const QString tip = QString::fromUtf8(item.tooltip.data(), int(item.tooltip.size()));
  if (item.content == toolbar::ItemContent::View) {
    QWidget* view = nullptr;
    if (item.identifier == toolbar::kRGB) {
      view = readoutView({kReadoutRed, kReadoutGreen, kReadoutBlue});
    } else if (item.identifier == toolbar::kLab) {
      view = readoutView({kReadoutLStar, kReadoutAStar, kReadoutBStar});
    } else if (item.identifier == toolbar::kXYZ) {
      view = readoutView({kReadoutCIEX, kReadoutCIEY, kReadoutCIEZ});
    } else if (item.identifier == toolbar::kPosition) {
      view = readoutView({kReadoutX, kReadoutY});
    } else if (item.identifier == toolbar::kCursorTools) {
      view = segmentedView(sources_.cursorTools);
    } else if (item.identifier == toolbar::kClipWarnings) {
      view = segmentedView(sources_.clipWarnings);
    } else {
      // Each view item not named above gets the scale field, so a new kind of view needs its own
      // branch before this one.
      scaleField_ = new QLineEdit;
      scaleField_->setMaximumWidth(kScaleFieldWidth);
      QObject::connect(scaleField_, &QLineEdit::returnPressed, &window_, [this] {
        bool ok = false;
        // The text must be a plain number in the C locale: "50" passes 50 on, while "50%" fails
        // and changes nothing.
        const float percent = scaleField_->text().toFloat(&ok);
        if (ok && sources_.changeScale) sources_.changeScale(percent);
      });
      view = scaleField_;
    }
    view->setToolTip(tip);
    // The action takes ownership of the view, which therefore survives while it is off the bar.
    auto* action = new QWidgetAction(&window_);
    action->setDefaultWidget(view);
    action->setText(label);
    action->setToolTip(tip);
    return action;
  }
  auto* action = new QAction(label, &window_);
  action->setToolTip(tip);
  if (item.content == toolbar::ItemContent::Image) {
    action->setIcon(namedIcon(item.image, *bar_, QPalette::ButtonText));
    // The lambdas hold pointers into sources_ and look at the function when triggered, so this
    // object must stay at its address while the actions can fire. An empty function does nothing.
    const std::pair<std::string_view, std::function<void()>*> commands[] = {
        {toolbar::kZoomIn, &sources_.zoomIn},
        {toolbar::kZoomOut, &sources_.zoomOut},
        {toolbar::kToggleZoom, &sources_.actualSize},
        {toolbar::kScaleToFit, &sources_.scaleToFit},
        {toolbar::kRotateLeft, &sources_.rotateLeft},
        {toolbar::kRotateRight, &sources_.rotateRight}};
    for (const auto& [identifier, command] : commands)
      if (identifier == item.identifier)
        QObject::connect(action, &QAction::triggered, &window_, [command = command] {
          if (*command) (*command)();
        });
  } else {
    QObject::connect(action, &QAction::triggered, &window_, [this] { customize(); });
  }
  return action;
}

QWidget* ImageWindowToolbar::readoutView(std::initializer_list<ReadoutField> fields) {
  auto* view = new QWidget;
  QHBoxLayout* row = tightRow(view);
  for (const ReadoutField shown : fields) {
    const char* name = readoutFieldName(shown);
    row->addWidget(new QLabel(QString(readoutFieldCaption(shown)) + ":", view));
    auto* field = new QLabel(kEmptyReadout, view);
    field->setObjectName(name);
    field->setMinimumWidth(kReadoutWidth);
    row->addWidget(field);
    // The name is both the object name and the key that readoutField() looks up; a second field of
    // the same name would not replace the first.
    readoutFields_.emplace(name, field);
  }
  return view;
}

QWidget* ImageWindowToolbar::segmentedView(const std::vector<QAction*>& segments) {
  auto* view = new QWidget;
  QHBoxLayout* row = tightRow(view);
  for (QAction* segment : segments) {
    auto* button = new QToolButton(view);
    // The button mirrors the action's icon, check and enabled state, so the icons that
    // setupToolbar() sets later still appear.
    button->setDefaultAction(segment);
    // A tool bar passes its style only to buttons placed directly on it, so these set their own
    // and ignore the display mode.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    row->addWidget(button);
  }
  return view;
}

void QVImageWindowController::setupToolbar() {
  ImageWindowToolbar::Sources sources;
  sources.cursorTools = toolSegments_;
  sources.clipWarnings = warningSegments_;
  sources.zoomIn = [this] { core_->zoomIn(); };
  sources.zoomOut = [this] { core_->zoomOut(); };
  sources.actualSize = [this] { core_->actualSize(); };
  sources.scaleToFit = [this] { core_->scaleToFit(); };
  const auto turn = [this](bool clockwise) {
    return [this, clockwise] {
      // Checked at each click, since the current document can change after the toolbar is made.
      if (!setup_.rotateQuarterTurn || !core_->currentImageDocument()) return;
      setup_.rotateQuarterTurn(clockwise);
      core_->windowDidResize();  // re-fits in scale-to-fit mode
    };
  };
  sources.rotateLeft = turn(false);
  sources.rotateRight = turn(true);
  // The field speaks in percent and the core in factors: 50 becomes 0.5.
  sources.changeScale = [this](float percent) { core_->scaleImageTo(percent / 100.0f); };
  toolbar_ = std::make_unique<ImageWindowToolbar>(*this, *setup_.defaults, std::move(sources));
  zoomControl_ = toolbar_->scaleField();
  // The segments' images, in the order of the tools and of the warnings, inked as the toolbar
  // that shows them.
  const char* toolImages[] = {"ArrowTool", "HandTool", "DropperTool", "CropTool", "StraightenTool"};
  const char* warningImages[] = {"ShadowWarning", "HighlightWarning", "SaturationWarning"};
  const QWidget& bar = *toolbar_->toolBar();
  // Images pair with segments by position. The shorter list sets the end, so with five images and
  // three segments the last two images go unread.
  for (size_t i = 0; i < std::min(std::size(toolImages), toolSegments_.size()); ++i)
    toolSegments_[i]->setIcon(namedIcon(toolImages[i], bar, QPalette::ButtonText));
  for (size_t i = 0; i < std::min(std::size(warningImages), warningSegments_.size()); ++i)
    warningSegments_[i]->setIcon(namedIcon(warningImages[i], bar, QPalette::ButtonText));
}
