/*
 * Builds four tabbed pages of controls over a core that holds the values being edited. As the
 * pages are made, many controls are listed with their preference key. A user's change goes to the
 * core, and refresh() then writes the core's values back into the controls, so they show what the
 * core made of the input. refresh() uses widgets from all the pages without checking them, so the
 * pages have to be built before it runs. Save and Cancel tell the core first and then close the
 * window, which closeEvent() can still refuse.
 */
#include "ui/preferences/preferences_window.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/preferences/preferences_keys.h"
#include "settings/preference_names.h"

namespace {

constexpr int kSliderMax = 100;
constexpr double kWarningLevelMax = 100;
constexpr int kWarningDecimals = 1;
constexpr double kWarningStep = 0.1;
constexpr int kSwatchSize = 16;

QColor toQColor(const OverlayColor& color) {
  return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue),
                          float(color.alpha));
}

// Framed in the buttons' text colour, so that a colour close to the button's own still shows
// its edge in a light and in a dark appearance.
void showSwatch(QPushButton* well, const OverlayColor& color, const QColor& frame) {
  QPixmap swatch(kSwatchSize, kSwatchSize);
  swatch.fill(toQColor(color));
  QPainter painter(&swatch);
  painter.setPen(frame);
  // With a one-pixel pen drawRect() covers one pixel more than the rectangle's size. A 15 by 15
  // rectangle therefore frames pixels 0 to 15, while one of 16 would lose its right and bottom
  // edges.
  painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
  // The painter has to let go of the pixmap before the icon takes it.
  painter.end();
  well->setIcon(QIcon(swatch));
}

}  // namespace

// The core is given the defaults, the prompt and a way to ask for a folder; the panel is made only
// when the core calls for it. The controls are not filled here: showWindow() does that through
// refresh().
QVPreferencesWindow::QVPreferencesWindow(foundation::UserDefaults& defaults, PromptPort& prompt,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window),
      core_({&defaults, &prompt, [this]() -> std::optional<std::filesystem::path> {
               QFileDialog panel(this);
               panel.setWindowModality(Qt::WindowModal);
               panel.setFileMode(QFileDialog::Directory);
               panel.setOption(QFileDialog::ShowDirsOnly);
               panel.setLabelText(QFileDialog::Accept, "Select");
               // A cancelled panel and an empty selection both come back as no folder.
               if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
                 return std::nullopt;
               return panel.selectedFiles().front().toStdString();
             }}) {
  // Qt shows its mark for unsaved changes in place of `[*]`, when refresh() sets the window as
  // modified.
  setWindowTitle("Preferences[*]");
  setObjectName("PreferencePanel");
  auto* tabs = new QTabWidget(this);
  tabs->setUsesScrollButtons(false);  // every page's title in sight
  tabs->addTab(makeGeneralPage(), "General");
  tabs->addTab(makeDisplayPage(), "Display");
  tabs->addTab(makeGridAndWarningsPage(), "Grid and Warnings");
  tabs->addTab(makeColorManagementPage(), "Color Management");
  auto* buttons = new QHBoxLayout;
  auto* cancelButton = new QPushButton("Cancel", this);
  auto* saveButton = new QPushButton("Save", this);
  saveButton->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(cancelButton);
  buttons->addWidget(saveButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addLayout(buttons);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

// The number stored with each title is the preference's value, and refresh() finds the item by it.
// Items can be reordered or retitled freely, but changing a number changes what is saved. The
// caller lists the popup in `popups_` and connects it, since the handlers differ.
QComboBox* QVPreferencesWindow::popup(const char* name,
                                      std::vector<std::pair<int, const char*>> items) {
  auto* combo = new QComboBox(this);
  combo->setObjectName(name);
  for (const auto& [tag, title] : items) combo->addItem(title, tag);
  return combo;
}

QCheckBox* QVPreferencesWindow::box(const char* name, std::string_view key, const char* title,
                                    bool live) {
  auto* check = new QCheckBox(title, this);
  check->setObjectName(name);
  boxes_.emplace_back(check, key);
  // The handler keeps `key` as a view for as long as the box exists, so it must refer to text that
  // outlives the window, such as a string literal. `live` picks which of the core's two ways of
  // changing a value is used.
  connect(check, &QCheckBox::toggled, this, [this, key, live](bool on) {
    if (live) {
      core_.doLiveChange(key, on);
    } else {
      core_.doGeneralChange(key, on);
    }
    refresh();
  });
  return check;
}

QPushButton* QVPreferencesWindow::colorWell(const char* name, std::string_view key) {
  auto* well = new QPushButton(this);
  well->setObjectName(name);
  colorWells_.emplace_back(well, key);
  connect(well, &QPushButton::clicked, this, [this, key] {
    // The picker starts from the colour the core shows now. std::get throws if the key holds
    // another kind of value, so only colour keys may be passed to colorWell().
    const QColor chosen = QColorDialog::getColor(toQColor(std::get<OverlayColor>(core_.shown(key))),
                                                 this, QString(), QColorDialog::ShowAlphaChannel);
    // An invalid colour means the picker was cancelled; the old colour stays.
    if (!chosen.isValid()) return;
    core_.doLiveChange(
        key, OverlayColor{chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()});
    refresh();
  });
  return well;
}

void QVPreferencesWindow::showSwatches() {
  for (const auto& [well, key] : colorWells_)
    showSwatch(well, std::get<OverlayColor>(core_.shown(key)),
               palette().color(QPalette::ButtonText));
}

void QVPreferencesWindow::changeEvent(QEvent* event) {
  // The frame's colour is painted into each icon, so a new palette shows only once the icons are
  // drawn again.
  if (event->type() == QEvent::PaletteChange) showSwatches();
  QWidget::changeEvent(event);
}

QSpinBox* QVPreferencesWindow::gridNumber(const char* name, std::string_view key) {
  auto* number = new QSpinBox(this);
  number->setObjectName(name);
  // The core clamps what is typed.
  number->setRange(-int(kGridNumberMax), 2 * int(kGridNumberMax));
  // Without tracking, the value is sent when the entry is committed. Otherwise typing 12 would
  // send 1 first, and refresh() would rewrite the field in the middle of the entry.
  number->setKeyboardTracking(false);
  gridNumbers_.emplace_back(number, key);
  connect(number, &QSpinBox::valueChanged, this, [this, key](int value) {
    core_.doGridNumberChange(key, value);
    refresh();
  });
  return number;
}

QDoubleSpinBox* QVPreferencesWindow::warningLevel(const char* name, std::string_view key) {
  auto* level = new QDoubleSpinBox(this);
  level->setObjectName(name);
  level->setDecimals(kWarningDecimals);
  level->setSingleStep(kWarningStep);
  // The range is -100 to 200, so a typed 150 gets past the spin box and reaches the core;
  // refresh() then shows the core's answer.
  level->setRange(-kWarningLevelMax, 2 * kWarningLevelMax);  // the core clamps what is typed
  level->setKeyboardTracking(false);
  warningLevels_.emplace_back(level, key);
  connect(level, &QDoubleSpinBox::valueChanged, this, [this, key](double value) {
    core_.doWarningLevelChange(key, value);
    refresh();
  });
  return level;
}

QWidget* QVPreferencesWindow::makeGeneralPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  auto* undo = popup("undoLevelsPopup",
                     {{0, "Unlimited"}, {10, "10"}, {25, "25"}, {50, "50"}, {100, "100"}});
  auto* cache = popup(
      "previewCacheSizePopup",
      {{1, "1 image"}, {3, "3 images"}, {5, "5 images"}, {10, "10 images"}, {999, "No limit"}});
  form->addRow("Levels of undo", undo);
  form->addRow("Preview cache", cache);
  for (const auto& [combo, key] : {std::pair{undo, kSavedUndoLevelsKey},
                                   std::pair{cache, kPreviewCacheSizeKey}}) {
    popups_.emplace_back(combo, key);
    // `activated` comes only from the user's choice, not from the index refresh() sets. The
    // captures are spelled out because structured bindings cannot be captured by plain name before
    // C++20.
    connect(combo, &QComboBox::activated, this, [this, combo = combo, key = key] {
      core_.doGeneralChange(key, int64_t{combo->currentData().toInt()});
      refresh();
    });
  }
  // The false here and on the next four boxes sends their changes through doGeneralChange().
  form->addRow(box("use16bitPixelTextCheckbox", kUse16bitPixelLabelsKey,
                   "Show pixel values as 16-bit numbers", false));
  form->addRow(box("showOpenDialogCheckbox", "ShowOpenDialogOnLaunch",
                   "Show the Open dialog at launch when nothing is opened", false));
  form->addRow(box("enableAdvancedOptionsCheckbox", "EnableAdvancedOptions",
                   "Show advanced options in the settings panel", false));
  form->addRow(box("findAndOpenRawCheckbox", "FindAndOpenRawForStandardImages",
                   "Open the raw file a standard image was made from", false));
  form->addRow(box("imageSettingsAutosaveCheckbox", "ImageSettingsAutosave",
                   "Save image settings automatically", false));

  location_ = new QButtonGroup(page);
  const char* rows[] = {"Beside the image", "In a folder beside the image",
                        "In the application's Image Settings folder", "In this folder:"};
  for (int row = 0; row < 4; ++row) {
    auto* radio = new QRadioButton(rows[row], page);
    radio->setObjectName(QString("imageSettingsLocationRadioButton%1").arg(row));
    // The row number is the button's id, the value given to the core and the one refresh() looks
    // up: 3 is "In this folder:". Reordering the titles would change what a stored number means.
    location_->addButton(radio, row);
    form->addRow(row == 0 ? "Image settings" : "", radio);
  }
  // `idClicked` answers to clicks alone, so the setChecked() in refresh() does not come back here.
  connect(location_, &QButtonGroup::idClicked, this, [this](int row) {
    core_.doImageSettingsLocationChange(row);
    refresh();
  });
  folder_ = new QLineEdit(page);
  folder_->setObjectName("imageSettingsFolderText");
  // Runs on each edit by the user, but not on setText(), so refresh() can fill the field without a
  // loop.
  connect(folder_, &QLineEdit::textEdited, this, [this](const QString& text) {
    core_.doGeneralChange(kImageSettingsFolderKey, text.toStdString());
    refresh();
  });
  auto* choose = new QPushButton("Choose...", page);
  connect(choose, &QPushButton::clicked, this, [this] {
    // The core calls back into the folder panel set up in the constructor; refresh() then shows
    // the folder it holds.
    core_.doSelectImageSettingsFolder();
    refresh();
  });
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(choose);
  form->addRow("", folderRow);
  return page;
}

QWidget* QVPreferencesWindow::makeDisplayPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  auto* labels = new QHBoxLayout;
  const char* wells[] = {"thumbnailLabel1ColorWell", "thumbnailLabel2ColorWell",
                         "thumbnailLabel3ColorWell", "thumbnailLabel4ColorWell",
                         "thumbnailLabel5ColorWell"};
  const std::string_view keys[] = {"ThumbLabelColor1", "ThumbLabelColor2", "ThumbLabelColor3",
                                   "ThumbLabelColor4", "ThumbLabelColor5"};
  // Names and keys are paired by position, so both arrays need the same length and order.
  for (size_t label = 0; label < std::size(wells); ++label)
    labels->addWidget(colorWell(wells[label], keys[label]));
  form->addRow("Label colours", labels);
  // The true on this page's boxes sends their changes through doLiveChange().
  form->addRow(box("previewUseSameScaleForAllCheckbox", "UseSamePreviewScaleForAllImages",
                   "Keep the preview scale for every image", true));
  form->addRow(box("previewOutlineBorderCheckbox", "DrawPreviewBorder",
                   "Draw a border around the preview", true));
  form->addRow(box("previewDropShadowCheckbox", "DrawPreviewDropShadow",
                   "Draw a shadow under the preview", true));
  form->addRow(box("previewUseNearestNeighborScalingCheckbox", kNearestNeighbourScalingKey,
                   "Scale the preview without smoothing", true));
  background_ = new QSlider(Qt::Horizontal, page);
  background_->setObjectName("previewBackgroundSlider");
  background_->setRange(0, kSliderMax);
  form->addRow("Background grey", background_);
  // `valueChanged` is also emitted when code moves the slider, which is why refresh() blocks its
  // signals. Connecting after setRange() keeps the setup from sending a change.
  connect(background_, &QSlider::valueChanged, this, [this](int value) {
    core_.doPreviewBackgroundChange(value);
    refresh();
  });
  return page;
}

QWidget* QVPreferencesWindow::makeGridAndWarningsPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  auto* type = popup("gridTypePopup", {{0, "Lines every few pixels"}, {1, "Number of lines"}});
  popups_.emplace_back(type, kGridTypeKey);
  connect(type, &QComboBox::activated, this, [this, type] {
    // The core is given the type, and refresh() then turns the stack to the page the core names.
    core_.doGridTypeChange(type->currentData().toInt());
    refresh();
  });
  form->addRow("Grid", type);
  form->addRow("Grid colour", colorWell("gridColorWell", kGridColorKey));
  gridPages_ = new QStackedWidget(page);
  gridPages_->setObjectName("gridTabPanel");
  const struct {
    const char* title;
    const char* field;
    std::string_view key;
  } pages[2][2] = {{{"Spacing", "gridLineSpacingText", kGridLineSpacingKey},
                    {"Subdivisions", "gridSubdivisionsText", kGridSubdivisionsKey}},
                   {{"Across", "gridVerticalLinesText", kGridVerticalLinesKey},
                    {"Down", "gridHorizontalLinesText", kGridHorizontalLinesKey}}};
  // The pages are added in table order, spacing and subdivisions at index 0, line counts at index
  // 1. core_.gridPage() is used as that index, so the order has to stay.
  for (const auto& numbers : pages) {
    auto* grid = new QWidget(gridPages_);
    auto* rows = new QFormLayout(grid);
    for (const auto& number : numbers)
      rows->addRow(number.title, gridNumber(number.field, number.key));
    gridPages_->addWidget(grid);
  }
  form->addRow(gridPages_);
  const struct {
    const char* title;
    const char* field;
    std::string_view level;
    const char* well;
    std::string_view color;
  } warnings[] = {
      {"Shadow warning", "shadowWarningText", kShadowWarningLevelKey, "shadowWarningColorWell",
       "ShadowWarningColor"},
      {"Highlight warning", "highlightWarningText", kHighlightWarningLevelKey,
       "highlightWarningColorWell", "HighlightWarningColor"},
      {"Saturation warning", "saturationWarningText", kSaturationWarningLevelKey,
       "saturationWarningColorWell", "SaturationWarningColor"},
  };
  // Each row ties two separate keys together: the level goes through doWarningLevelChange(), its
  // colour through doLiveChange().
  for (const auto& warning : warnings) {
    auto* row = new QHBoxLayout;
    row->addWidget(warningLevel(warning.field, warning.level), 1);
    row->addWidget(colorWell(warning.well, warning.color));
    form->addRow(warning.title, row);
  }
  return page;
}

QWidget* QVPreferencesWindow::makeColorManagementPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  const std::pair<QComboBox*, std::string_view> popups[] = {
      {popup("cmColorManagementSystemPopup", {{0, "Standard"}, {1, "Little CMS"}}), kCMSystemKey},
      {popup("cmQualityPopup",
             {{2, "Low"}, {3, "Normal"}, {4, "High"}, {5, "Best"}, {99, "Automatic"}}),
       kCMQualityKey},
      {popup("cmRenderingIntentPopup", {{1, "Default"},
                                        {2, "Perceptual"},
                                        {3, "Relative Colorimetric"},
                                        {4, "Absolute Colorimetric"},
                                        {5, "Saturation"}}),
       kCMIntentKey},
  };
  const char* titles[] = {"Engine", "Quality", "Rendering intent"};
  for (size_t index = 0; index < std::size(popups); ++index) {
    // Listing the popups here lets refresh() set them with the others, although their changes go
    // out together through colorManagementChanged().
    popups_.push_back(popups[index]);
    form->addRow(titles[index], popups[index].first);
    connect(popups[index].first, &QComboBox::activated, this, [this] { colorManagementChanged(); });
  }
  // Not made with box(), which would connect it to a handler of its own. It reports along with the
  // three popups, and refresh() finds it by its object name.
  auto* compensation = new QCheckBox("Black point compensation", page);
  compensation->setObjectName("cmBlackPointCompensationCheckbox");
  connect(compensation, &QCheckBox::toggled, this, [this] { colorManagementChanged(); });
  form->addRow(compensation);
  return page;
}

void QVPreferencesWindow::colorManagementChanged() {
  const auto tag = [this](const char* name) -> int64_t {
    // The result is used unchecked, so these names must match the ones given in
    // makeColorManagementPage(). A popup with nothing selected gives 0.
    return findChild<QComboBox*>(name)->currentData().toInt();
  };
  // All four values are sent whichever control changed; the untouched ones go as they are shown.
  core_.doColorManagementChange(
      tag("cmColorManagementSystemPopup"), tag("cmQualityPopup"), tag("cmRenderingIntentPopup"),
      findChild<QCheckBox*>("cmBlackPointCompensationCheckbox")->isChecked());
  refresh();
}

// Setting a box, spin box or slider emits the same signal as a user's change. Unblocked, that
// would call the handler, which changes the core and calls refresh() again from inside this one.
void QVPreferencesWindow::refresh() {
  for (const auto& [check, key] : boxes_) {
    const QSignalBlocker block(check);
    check->setChecked(core_.shownBool(key));
  }
  if (auto* compensation = findChild<QCheckBox*>("cmBlackPointCompensationCheckbox")) {
    const QSignalBlocker block(compensation);
    compensation->setChecked(core_.shownBool(kCMBlackPointCompKey));
  }
  for (const auto& [combo, key] : popups_) {
    const QSignalBlocker block(combo);
    // Looks the value up by its stored number, not its position: quality 3 is "Normal" at index 1.
    // A value without an item gives -1 and leaves the popup blank.
    combo->setCurrentIndex(combo->findData(int(core_.shownInteger(key))));
  }
  showSwatches();
  for (const auto& [number, key] : gridNumbers_) {
    const QSignalBlocker block(number);
    number->setValue(int(core_.shownInteger(key)));
  }
  for (const auto& [level, key] : warningLevels_) {
    const QSignalBlocker block(level);
    level->setValue(core_.shownFloat(key));
  }
  {
    const QSignalBlocker block(background_);
    // The core's grey is a fraction and the slider runs from 0 to 100, so 0.25 is shown as 25.
    // Rounding matters because 0.29 * 100 can come out just below 29, which a plain cast would
    // turn into 28.
    background_->setValue(
        int(std::lround(core_.shownFloat(kPreviewBackgroundGrayKey) * kSliderMax)));
  }
  gridPages_->setCurrentIndex(core_.gridPage());
  // A stored number outside 0 to 3 has no button, and the selection then stays as it was.
  if (QAbstractButton* row = location_->button(int(core_.shownInteger(kImageSettingsLocationKey))))
    row->setChecked(true);
  const QString folder =
      QString::fromStdString(std::get<std::string>(core_.shown(kImageSettingsFolderKey)));
  // Setting the text moves the cursor to the end, so it is left alone when it already matches, as
  // it does while the user types in the middle of an accepted path.
  if (folder_->text() != folder) folder_->setText(folder);
  folder_->setEnabled(core_.imageSettingsFolderEnabled());
  setWindowModified(core_.edited());
}

void QVPreferencesWindow::showWindow() {
  core_.showWindow();
  // Comes after the core's showWindow() and before show(), so the window appears with the core's
  // current values.
  refresh();
  show();
  raise();
  activateWindow();
}

void QVPreferencesWindow::save() {
  // A level typed but not yet committed is written first.
  for (const auto& [level, key] : warningLevels_) level->interpretText();
  core_.doSavePreferences();
  // Passes through closeEvent(), so the core is asked once more after saving.
  close();
}

void QVPreferencesWindow::cancel() {
  core_.doCancel();
  close();
}

void QVPreferencesWindow::closeEvent(QCloseEvent* event) {
  // Reached from Save, Cancel and the title bar alike. Ignoring the event keeps the window open.
  if (core_.windowShouldClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

QVPreferencesWindow& sharedPreferencesWindow(foundation::UserDefaults& defaults, PromptPort& prompt,
                                             QWidget* parent) {
  // The pointer turns null when the window is deleted, for example along with its parent, and the
  // next call makes a new one. While a window exists, the arguments of later calls are ignored.
  static QPointer<QVPreferencesWindow> window;
  if (!window) window = new QVPreferencesWindow(defaults, prompt, parent);
  return *window;
}
