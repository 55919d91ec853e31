/*
 * Shows the batch recipes and edits the current one, whose values belong to the core; the widgets
 * only mirror them. The constructor builds the groups of controls, and a user's edit goes from a
 * control through a handler to the core. Edits that may affect other controls then refill the
 * whole window through updateWindowForBatchSettings, while typed fields and boxes mostly leave the
 * rest alone. During that refill `showing_` is set, so that signals raised by filling the controls
 * are not taken for edits. Chosen or dropped files become jobs through createJobsForFiles, and
 * closing the window hands over pending text before the core is told.
 */
#include "ui/batch/batch_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/preferences/preferences_keys.h"
#include "color/profiles_list.h"
#include "platform/foundation/user_defaults.h"
#include "ui/batch/first_placement.h"
#include "ui/fileops/rename_pattern_items.h"
#include "ui/imagewindow/export_option_controls.h"
#include "ui/imagewindow/export_option_items.h"
#include "ui/imagewindow/open_panel.h"
#include "ui/imagewindow/open_with_controls.h"

namespace fs = std::filesystem;
using Fields = QVBatchSettings::Fields;
using export_items::selectTag;
using export_items::tagOf;

namespace {

constexpr int kActiveColumn = 0, kNameColumn = 1;
// Counts rows, not titles: "Camera Default" is row 0, a separator takes row 1 and the three other
// choices are rows 2 to 4. Rows from 5 on depend on the recipe and on the saved settings.
constexpr int kFixedSettingsItems = 5;  // "Camera Default" to "Currently Active Settings"
// Qt::UserRole itself is where QComboBox::addItem keeps an item's user data, so the settings
// file's path gets a role of its own.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kPresentProfileTag = -1;  // the colour-space popup's item 0: the recipe's choice

// QComboBox offers no call to disable a single item, so this goes through its model. The cast
// holds only while the popup keeps the QStandardItemModel that Qt gives it by default; an index
// without an item is ignored.
void setItemEnabled(QComboBox* popup, int index, bool enabled) {
  if (auto* item = static_cast<QStandardItemModel*>(popup->model())->item(index))
    item->setEnabled(enabled);
}

// The title is a disabled item, so it can be read but not chosen. It takes two rows, separator and
// title, which shifts the indexes of whatever is added after it.
void addHeading(QComboBox* popup, const QString& title) {
  popup->insertSeparator(popup->count());
  popup->addItem(title);
  setItemEnabled(popup, popup->count() - 1, false);
}

// The std::string is read as UTF-8, the encoding toStdString() writes on the way back to the core.
QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

QComboBox* QVBatchWindowController::addPopup(const char* name,
                                             const std::vector<std::pair<QString, int>>& items) {
  return export_items::makePopup(this, name, items);
}

QLineEdit* QVBatchWindowController::addField(const char* name) {
  auto* field = new QLineEdit(this);
  field->setObjectName(name);
  field->setMaximumWidth(90);
  return field;
}

// The lookups by object name search nested children too, so a control is still found after a
// layout has moved it into a group box. They return null for an unknown name and callers use the
// result unchecked, so a name changed in a builder must be changed in its users as well.
QComboBox* QVBatchWindowController::popup(const char* name) const {
  return findChild<QComboBox*>(name);
}
QLineEdit* QVBatchWindowController::field(const char* name) const {
  return findChild<QLineEdit*>(name);
}
QCheckBox* QVBatchWindowController::checkbox(const char* name) const {
  return findChild<QCheckBox*>(name);
}
QPushButton* QVBatchWindowController::button(const char* name) const {
  return findChild<QPushButton*>(name);
}

// The order matters. The builders create and name the controls that the two update calls at the
// end look up, and the colour-space popup is filled first because the window update renames its
// item 0.
QVBatchWindowController::QVBatchWindowController(std::unique_ptr<BatchWindowCore> core,
                                                 Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window), core_(std::move(core)), setup_(std::move(setup)) {
  setWindowTitle("Batch");
  setObjectName("BatchWindow");
  setAcceptDrops(true);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(buildRecipeTable(), 1);
  left->addWidget(buildSettingsAndOutput());
  left->addWidget(buildNaming());
  columns->addLayout(left, 1);
  columns->addWidget(buildExportOptions(), 1);
  auto* intake = new QHBoxLayout;
  auto* chooseFiles = new QPushButton("&Choose Files…", this);
  chooseFiles->setObjectName("chooseFilesButton");
  auto* processImages = new QPushButton("Process Selected Images", this);
  processImages->setObjectName("processImageButton");
  intake->addWidget(new QLabel("Drop images or folders here, or:", this), 1);
  intake->addWidget(chooseFiles);
  intake->addWidget(processImages);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(intake);
  // The local button hides the method of the same name, hence the explicit `this->`.
  connect(chooseFiles, &QPushButton::clicked, this, [this] { this->chooseFiles(); });
  connect(processImages, &QPushButton::clicked, this, [this] {
    if (setup_.batchProcessSelectedImages) setup_.batchProcessSelectedImages();
  });
  updateExportColorSpacePopup();
  updateWindowForBatchSettings();
  // The callback holds a bare `this`, so the observer is kept for the destructor to remove.
  profilesObserver_ = foundation::NotificationCenter::default_center().add_observer(
      QVProfilesList::kProfilesListModified, nullptr,
      [this](const foundation::Notification&) { updateExportColorSpacePopup(); });
}

// Without the removal, a later change of the profiles list would call into a destroyed window.
QVBatchWindowController::~QVBatchWindowController() {
  foundation::NotificationCenter::default_center().remove_observer(profilesObserver_);
}

QWidget* QVBatchWindowController::buildRecipeTable() {
  auto* box = new QGroupBox("Batch Settings", this);
  table_ = new QTableWidget(0, 2, box);
  table_->setObjectName("batchSettingsTable");
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(kActiveColumn, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* add = new QPushButton("New", box);
  add->setObjectName("newBatchButton");
  auto* duplicate = new QPushButton("Duplicate", box);
  duplicate->setObjectName("duplicateBatchButton");
  auto* remove = new QPushButton("Delete", box);
  remove->setObjectName("deleteBatchButton");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(duplicate);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    // Filling the table selects a row and so raises this signal as well; `showing_` keeps that
    // from starting another refresh. An emptied selection leaves the core's current recipe as it
    // is.
    if (showing_ || table_->selectedItems().isEmpty()) return;
    // Whole rows are selected, so any selected cell gives the row, which is also the recipe's
    // index in the core.
    core_->selectRow(size_t(table_->selectedItems().front()->row()));
    updateWindowForBatchSettings();
  });
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // setItem and setCheckState raise itemChanged while the table is filled. For a real edit only
    // the core is told: a full refresh would replace the very item that is reporting its change.
    if (showing_) return;
    if (item->column() == kActiveColumn) {
      core_->setEnabled(size_t(item->row()), item->checkState() == Qt::Checked);
    } else {
      core_->setName(size_t(item->row()), item->text().toStdString());
    }
  });
  connect(add, &QPushButton::clicked, this, [this] {
    core_->newRecipe();
    updateWindowForBatchSettings();
  });
  connect(duplicate, &QPushButton::clicked, this, [this] {
    core_->duplicateRecipe();
    updateWindowForBatchSettings();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    // The row is not checked here; showTable disables the button whenever the core does not allow
    // a deletion.
    core_->deleteCurrentRecipe();
    updateWindowForBatchSettings();
  });
  return box;
}

// Builds the settings popup empty, since its rows depend on the current recipe and are made by
// updateSettingsList. The folder field is read-only, so its path changes only through the folder
// panel or a refresh.
QWidget* QVBatchWindowController::buildSettingsAndOutput() {
  auto* box = new QGroupBox("Develop and Save", this);
  auto* settings = addPopup("settingsPopup", {});
  auto* load = new QPushButton("Load…", box);
  load->setObjectName("loadSettingsButton");
  auto* settingsRow = new QHBoxLayout;
  settingsRow->addWidget(settings, 1);
  settingsRow->addWidget(load);
  saveToOriginal_ = new QRadioButton("Beside the source image", box);
  saveToOriginal_->setObjectName("saveToOriginalRadio");
  saveToFolder_ = new QRadioButton("In the folder:", box);
  saveToFolder_->setObjectName("saveToFolderRadio");
  auto* folder = new QLineEdit(box);
  folder->setObjectName("folderPathText");
  folder->setReadOnly(true);
  auto* select = new QPushButton("Select…", box);
  select->setObjectName("selectFolderButton");
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(saveToFolder_);
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(select);
  OpenWithControls::Setup openWith;
  openWith.defaults = setup_.defaults;
  // Asked for at the time of use, because the current recipe and its format change while the
  // control lives.
  openWith.mimeType = [this] { return core_->current().fields().exportMimeType; };
  openWith.changed = [this](bool enabled, const std::string& name) {
    // Showing a recipe's choice in the control must not write it back as an edit.
    if (!showing_) core_->openWithChange(enabled, name);
  };
  openWith.listModified = [this] { updateWindowForBatchSettings(); };
  openWith_ = new OpenWithControls(std::move(openWith), box);
  auto* form = new QFormLayout(box);
  form->addRow("Settings:", settingsRow);
  form->addRow("Save to:", saveToOriginal_);
  form->addRow("", folderRow);
  form->addRow("", openWith_);
  // `activated` is raised by the user's choice alone, not by setCurrentIndex, so this handler
  // needs no `showing_` check.
  connect(settings, &QComboBox::activated, this, [this](int index) { settingsChange(index); });
  connect(load, &QPushButton::clicked, this, [this] {
    // Without defaults or a stored folder the start is empty, and Qt then opens the dialog in the
    // working directory.
    const QString start =
        text(setup_.defaults ? setup_.defaults->string_for_key(kLastSettingsDirKey).value_or("")
                             : "");
    QString filter = "Settings (";
    for (const std::string& extension : batch_window::settingsFileExtensions())
      filter += "*." + text(extension) + " ";
    // Every extension is added with a space after it, and the last space becomes the closing
    // bracket: with "abc" and "xyz" the text "Settings (*.abc *.xyz " ends as "Settings (*.abc
    // *.xyz)".
    filter.back() = ')';
    const QString chosen = QFileDialog::getOpenFileName(this, "Load", start, filter);
    if (!chosen.isEmpty()) loadSettingsFilePanelDidEnd(chosen.toStdString());
  });
  // Uses `clicked` rather than `toggled`, which setChecked would raise too while a recipe is being
  // shown.
  connect(saveToOriginal_, &QRadioButton::clicked, this, [this] {
    core_->saveToOriginalFolder();
    updateWindowForBatchSettings();
  });
  connect(saveToFolder_, &QRadioButton::clicked, this, [this] {
    // The field keeps its path while the other radio button is chosen, so switching back can reuse
    // it. If the path is empty or no longer a folder, the user is asked for one instead.
    const QString shown = field("folderPathText")->text();
    if (QFileInfo(shown).isDir()) {
      core_->saveToFolder(shown.toStdString());
      updateWindowForBatchSettings();
    } else {
      selectSaveToFolder();
    }
  });
  connect(select, &QPushButton::clicked, this, [this] { selectSaveToFolder(); });
  return box;
}

// Builds four editable name parts, their format popups and the two number fields. They all report
// to fileNamingChange, which reads the whole group again, so no handler needs to know which
// control changed.
QWidget* QVBatchWindowController::buildNaming() {
  auto* box = new QGroupBox("File Naming", this);
  auto* parts = new QHBoxLayout;
  for (const char* name : {"namePart1", "namePart2", "namePart3", "namePart4"}) {
    auto* part = new QComboBox(box);
    part->setObjectName(name);
    // Must come before lineEdit() is used below: a combo box that is not editable has no line edit
    // and returns null.
    part->setEditable(true);
    part->addItems(rename_items::nameParts());
    parts->addWidget(part);
    // Two signals are needed: `activated` reports a part picked from the list, `textEdited` one
    // typed by hand. Neither is raised by the setCurrentText of a refresh.
    connect(part, &QComboBox::activated, this, [this] { fileNamingChange(); });
    connect(part->lineEdit(), &QLineEdit::textEdited, this, [this] { fileNamingChange(); });
  }
  auto* options = new QHBoxLayout;
  for (auto* popup : {addPopup("caseFormatPopup", rename_items::caseFormats()),
                      addPopup("dateFormatPopup", rename_items::dateFormats()),
                      addPopup("dateSeparatorPopup", rename_items::dateSeparators()),
                      addPopup("digitsPopup", rename_items::digits())}) {
    options->addWidget(popup);
    connect(popup, &QComboBox::activated, this, [this] { fileNamingChange(); });
  }
  auto* numbers = new QHBoxLayout;
  for (const char* name : {"startNumberText", "incrementText"}) {
    QLineEdit* number = addField(name);
    // The validator keeps out signs, letters and numbers above 999999, but the field can still be
    // emptied, which fileNamingChange reads as 0.
    number->setValidator(new QIntValidator(0, 999999, number));
    // `name` is a plain C string, so it is compared through std::string to match its characters
    // and not its address.
    numbers->addWidget(new QLabel(name == std::string("startNumberText") ? "Start:" : "Step:", box));
    numbers->addWidget(number);
    connect(number, &QLineEdit::textEdited, this, [this] { fileNamingChange(); });
  }
  numbers->addStretch();
  exampleText_ = new QLabel(box);
  exampleText_->setObjectName("exampleText");
  auto* layout = new QVBoxLayout(box);
  layout->addLayout(parts);
  layout->addLayout(options);
  layout->addLayout(numbers);
  layout->addWidget(exampleText_);
  return box;
}

// The option controls are made by ExportOptionControls and only laid out here. It reports through
// two callbacks: `edited` as an option changes, and `finished` for text that has to be complete
// before it is taken.
QWidget* QVBatchWindowController::buildExportOptions() {
  using O = ExportOption;
  auto* box = new QGroupBox("Export", this);
  ExportOptionControls::Items formatItems;
  for (const BatchFormat& format : batch_window::formats())
    formatItems.emplace_back(format.title, format.tag);
  exportOptions_ = std::make_unique<ExportOptionControls>(this, formatItems);
  const ExportOptionControls& options = *exportOptions_;
  auto* form = new QFormLayout(box);
  form->addRow("Format:", options.control(O::Format));
  form->addRow("", options.formatPages());
  form->addRow("Depth:", options.control(O::Depth));
  form->addRow("Profile:", options.control(O::ColorSpace));
  form->addRow("Embed:",
               options.row({O::EmbedProfile, O::EmbedEXIF, O::EmbedIPTC, O::EmbedThumbnail}));
  form->addRow("Tags:", options.tagsRow());
  form->addRow("", options.row({O::UseCreator, O::CreatorCode}));
  form->addRow("Resolution:", options.row({O::Resolution, O::ResolutionUnits}));
  form->addRow("Scale to:", options.control(O::ScaleTo));
  form->addRow("", options.scalePages());
  form->addRow("Resampling:", options.control(O::ScaleQuality));
  exportOptions_->edited = [this](ExportOption option) { exportOptionEdited(option); };
  exportOptions_->finished = [this](ExportOption option) {
    // By now the code is complete, so the field can be rewritten with the form the core stored,
    // which would disturb the user in the middle of typing.
    if (option == ExportOption::CreatorCode) creatorChange();
    // Tags are taken when the field is left, not on every keystroke.
    if (option == ExportOption::TagNames)
      core_->tagNamesChange(exportOptions_->tagNamesField()->text().toStdString());
  };
  return box;
}

// Reads all the controls, then passes on the part that belongs to `option`. A case that ends in
// `break` goes on to the full refresh at the end; one that ends in `return` skips it, so a field
// being typed into is not refilled under the cursor.
void QVBatchWindowController::exportOptionEdited(ExportOption option) {
  using O = ExportOption;
  const ExportOptionValues v = exportOptions_->store();
  switch (option) {
    // Popups: the recipe's rules may change other options, so every control is shown again.
    case O::Format: core_->formatChange(v.format); break;
    case O::Depth: core_->depthChange(v.depth); break;
    case O::TiffCompression: core_->set(&Fields::exportTiffCompressionType, v.tiffCompression); break;
    case O::PngFilter: core_->set(&Fields::exportPngFilterType, v.pngFilter); break;
    case O::PngInterlace: core_->set(&Fields::exportPngInterlaceType, v.pngInterlace); break;
    case O::ColorSpace:
      // Item 0 stands for the profile the recipe already has, so choosing it changes nothing.
      // After another choice the refresh puts the new title into item 0 and shows that item again.
      if (v.colorSpaceTag != kPresentProfileTag)
        core_->colorSpaceChange(v.colorSpaceTag, v.colorSpaceTitle);
      break;
    case O::ResolutionUnits: core_->resolutionUnitChange(v.scale.resolutionUnits); break;
    case O::ScaleTo: core_->set(&Fields::scaleToOption, v.scale.scaleToOption); break;
    case O::ScaleToMaxUnits: core_->scaleToMaxUnitChange(v.scale.scaleToMaxUnits); break;
    case O::ScaleToUnits: core_->scaleToUnitChange(v.scale.scaleToUnits); break;
    case O::ScaleQuality: core_->set(&Fields::scaleQuality, v.scaleQuality); break;
    // Boxes, fields and the slider change their own option alone.
    case O::JpegQuality: core_->jpegQualityChange(v.jpegQuality); return;
    case O::TiffLittleEndian: core_->set(&Fields::exportTiffLittleEndian, v.tiffLittleEndian); return;
    case O::EmbedProfile: core_->set(&Fields::exportEmbedProfile, v.embedProfile); return;
    case O::EmbedEXIF: core_->set(&Fields::exportEmbedEXIF, v.embedEXIF); return;
    case O::EmbedIPTC: core_->set(&Fields::exportEmbedIPTC, v.embedIPTC); return;
    case O::EmbedThumbnail: core_->set(&Fields::exportEmbedThumbnail, v.embedThumbnail); return;
    case O::TagNamesInXMP:
      core_->set(&Fields::exportEmbedSpotlightTagNamesInXMP, v.tagNamesInXMP);
      return;
    // The box and the code are stored as one value, so ticking the box goes through creatorChange,
    // which also shows the resulting code. Typing in the code field only stores it, in the next
    // case.
    case O::UseCreator: creatorChange(); return;
    case O::CreatorCode: core_->creatorCodeChange(v.useCreator, v.creatorCode); return;
    // Nothing is stored while tags are being typed; the `finished` callback takes them.
    case O::TagNames: return;
    // These number fields share one case: an edit to any of them writes all five, the untouched
    // ones with the values their controls show.
    case O::Resolution:
    case O::ScalePercent:
    case O::ScaleToMax:
    case O::ScaleToWidth:
    case O::ScaleToHeight:
      core_->set(&Fields::exportResolution, v.scale.resolution);
      core_->set(&Fields::scaleToPercent, v.scale.scaleToPercent);
      core_->set(&Fields::scaleToMax, v.scale.scaleToMax);
      core_->set(&Fields::scaleToWidth, v.scale.scaleToWidth);
      core_->set(&Fields::scaleToHeight, v.scale.scaleToHeight);
      return;
  }
  updateWindowForBatchSettings();
}

// Rebuilds the rows from the core's recipes, with row numbers equal to recipe indexes. It must run
// with `showing_` set, since filling cells and selecting a row raise the signals the table's
// handlers listen to.
void QVBatchWindowController::showTable() {
  table_->setRowCount(int(core_->recipes().size()));
  for (size_t row = 0; row < core_->recipes().size(); ++row) {
    const Fields& fields = core_->recipes()[row]->fields();
    auto* active = new QTableWidgetItem;
    active->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    active->setCheckState(fields.enabled ? Qt::Checked : Qt::Unchecked);
    // The table takes ownership of the item and deletes the one that was in the cell.
    table_->setItem(int(row), kActiveColumn, active);
    table_->setItem(int(row), kNameColumn, new QTableWidgetItem(text(fields.name)));
  }
  table_->selectRow(int(core_->currentRow()));
  button("deleteBatchButton")->setEnabled(core_->deleteAllowed());
}

// Rebuilds the popup for the current recipe: the fixed rows, then the recipe's own settings file
// if it has one, then the saved settings under a heading. Without a file of its own, the separator
// and heading take rows 5 and 6 and saved settings start at 7; with one, its separator and name
// take rows 5 and 6 and saved settings start at 9.
void QVBatchWindowController::updateSettingsList() {
  QComboBox* settings = popup("settingsPopup");
  settings->clear();
  settings->addItem("Camera Default");
  settings->insertSeparator(1);
  for (const char* title :
       {"Saved Image Settings", "Current Image Settings", "Currently Active Settings"})
    settings->addItem(title);
  const Fields& fields = core_->current().fields();
  // A named file needs a choice of 6 or more, since row 5 is the separator above it. Whatever the
  // stored number, the name is shown at row 6: a file picked at row 9 moves there on the next
  // refresh.
  if (fields.settingsChoice >= kFixedSettingsItems + 1 && fields.settingsName) {
    settings->insertSeparator(settings->count());
    settings->addItem(text(*fields.settingsName));
    settings->setItemData(settings->count() - 1,
                          text(core_->current().settingsPath().value_or("").string()), kPathRole);
    settings->setCurrentIndex(settings->count() - 1);
  } else if (fields.settingsChoice >= 0 && fields.settingsChoice < kFixedSettingsItems &&
             fields.settingsChoice != 1) {
    settings->setCurrentIndex(fields.settingsChoice);
  } else {
    // Reached for the separator rows 1 and 5, for a negative choice, and for a choice of 6 or more
    // without a name. The recipe itself is changed as well as the popup, so that both agree; a
    // refresh can therefore alter a recipe.
    core_->chooseSettings(batch_window::kCurrentImageSettings);
    settings->setCurrentIndex(batch_window::kCurrentImageSettings);
  }
  const auto saved = setup_.savedSettings
                         ? setup_.savedSettings()
                         : std::vector<std::pair<std::string, fs::path>>{};
  if (saved.empty()) return;
  addHeading(settings, "Saved Settings");
  for (const auto& [title, path] : saved) {
    settings->addItem(text(title));
    settings->setItemData(settings->count() - 1, text(path.string()), kPathRole);
  }
}

// `index` is a popup row. Rows below 5 are passed on as the choice itself; a later row is
// identified by its title and the path stored with it, because its number changes with the list.
void QVBatchWindowController::settingsChange(int index) {
  QComboBox* settings = popup("settingsPopup");
  if (index < kFixedSettingsItems) {
    core_->chooseSettings(index);
  } else {
    core_->chooseSavedSettings(settings->itemText(index).toStdString(),
                               settings->itemData(index, kPathRole).toString().toStdString());
  }
  updateWindowForBatchSettings();
}

void QVBatchWindowController::loadSettingsFilePanelDidEnd(const fs::path& file) {
  core_->loadSettingsFile(file);
  updateWindowForBatchSettings();
}

// The panel opens without blocking, so the result arrives in the `finished` handler after this
// method has returned. The panel deletes itself when closed.
void QVBatchWindowController::selectSaveToFolder() {
  QLineEdit* folder = field("folderPathText");
  auto* panel = new QFileDialog(this, "Select", folder->text());
  panel->setObjectName("selectFolderPanel");
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // Cancelled, the folder shown before stays chosen when it still exists.
  connect(panel, &QFileDialog::finished, this, [this, panel, folder](int result) {
    if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty())
      folder->setText(panel->selectedFiles().front());
    // Runs after a cancel too, with the text the field already had. The refresh that follows sets
    // the radio buttons from the recipe, whatever the user's click had left them showing.
    core_->saveToFolder(folder->text().toStdString());
    updateWindowForBatchSettings();
  });
  panel->open();
}

// Passes the whole naming to the core and renews only the example. A full refresh would rewrite
// the field being typed into: "007" is stored as 7 but stays as typed until the window is next
// filled.
void QVBatchWindowController::fileNamingChange() {
  if (showing_) return;
  BatchWindowCore::Naming naming;
  const char* parts[] = {"namePart1", "namePart2", "namePart3", "namePart4"};
  for (int i = 0; i < 4; ++i) naming.parts[i] = popup(parts[i])->currentText().toStdString();
  naming.caseFormat = tagOf(popup("caseFormatPopup"));
  naming.dateFormat = tagOf(popup("dateFormatPopup"));
  naming.dateSeparator = tagOf(popup("dateSeparatorPopup"));
  naming.digits = tagOf(popup("digitsPopup"));
  // toInt() gives 0 for an empty field, so a cleared start or step counts as 0.
  naming.start = field("startNumberText")->text().toInt();
  naming.increment = field("incrementText")->text().toInt();
  core_->setNaming(naming);
  exampleText_->setText(text(core_->exampleName()));
}

// Refills every group from the current recipe. Call it after a core change that may reach beyond
// the edited control. `showing_` is a plain flag and not a counter, so a nested call would clear
// it while the outer one is still filling controls.
void QVBatchWindowController::updateWindowForBatchSettings() {
  showing_ = true;
  showTable();
  // Comes before the fields are read below, since it may correct the recipe's settings choice.
  updateSettingsList();
  const Fields& fields = core_->current().fields();
  // Both buttons are set because Qt ignores unchecking the checked button of an exclusive pair;
  // checking the other one is what switches them.
  saveToOriginal_->setChecked(fields.saveToOriginalFolder);
  saveToFolder_->setChecked(!fields.saveToOriginalFolder);
  QLineEdit* folder = field("folderPathText");
  folder->setEnabled(!fields.saveToOriginalFolder);
  folder->setText(text(fields.saveToFolderPath));
  folder->setToolTip(folder->text());
  const std::string* parts[] = {&fields.renamePart1, &fields.renamePart2, &fields.renamePart3,
                                &fields.renamePart4};
  const char* partNames[] = {"namePart1", "namePart2", "namePart3", "namePart4"};
  // The parts are editable, so a text that is not in the list is shown as well.
  for (int i = 0; i < 4; ++i) popup(partNames[i])->setCurrentText(text(*parts[i]));
  selectTag(popup("caseFormatPopup"), fields.renameCaseFormat);
  selectTag(popup("dateFormatPopup"), fields.renameDateFormat);
  selectTag(popup("dateSeparatorPopup"), fields.renameDateSeparator);
  selectTag(popup("digitsPopup"), fields.renameNumberDigits);
  field("startNumberText")->setText(QString::number(fields.renameNumberStart));
  field("incrementText")->setText(QString::number(fields.renameNumberIncrement));
  exampleText_->setText(text(core_->exampleName()));
  showExportOptions();
  openWith_->showChoice(fields.openWithAppName.value_or(""), fields.openWithAppEnabled);
  showing_ = false;
}

// Stores the box and the code together, then loads the controls with the values just read, in
// which only the code is replaced by the core's text.
void QVBatchWindowController::creatorChange() {
  ExportOptionValues v = exportOptions_->store();
  core_->creatorCodeChange(v.useCreator, v.creatorCode);
  // The field shows the code as stored.
  v.creatorCode = core_->creatorText();
  exportOptions_->load(v);
}

// Rebuilds the list at the start and whenever the profiles list changes. The recipe's profile
// stays at item 0 under its own tag, apart from the profiles on offer, so the recipe is shown
// correctly even if its profile is no longer among them.
void QVBatchWindowController::updateExportColorSpacePopup() {
  QComboBox* colorSpace = exportOptions_->colorSpacePopup();
  colorSpace->clear();
  colorSpace->addItem(text(core_->colorSpaceTitle()), kPresentProfileTag);
  colorSpace->insertSeparator(1);
  const auto items = setup_.profileItems ? setup_.profileItems()
                                         : histogram_panel::colorSpaceItems({}, {}, {});
  for (const histogram_panel::ColorSpaceItem& item : items) {
    if (item.separator) {
      colorSpace->insertSeparator(colorSpace->count());
      continue;
    }
    colorSpace->addItem(text(item.title), item.tag);
    if (!item.enabled) setItemEnabled(colorSpace, colorSpace->count() - 1, false);
  }
  colorSpace->setCurrentIndex(0);
}

// Translates the recipe's fields into control values and tells the controls which options its
// format allows. The colour space is always loaded as item 0, renamed to the recipe's profile.
void QVBatchWindowController::showExportOptions() {
  const Fields& fields = core_->current().fields();
  const BatchFormat& format = batch_window::formatForType(fields.exportFileType);
  ExportOptionValues v;
  v.format = format.tag;
  v.depth = fields.exportDepthType;
  // The recipe counts quality up to 1024 and the control up to 100, with the fraction dropped:
  // 1024 shows as 100, 512 as 50 and 900 as 87.
  v.jpegQuality = int(fields.exportJpegQuality * 100 / 1024);
  v.tiffCompression = fields.exportTiffCompressionType;
  v.tiffLittleEndian = fields.exportTiffLittleEndian;
  v.pngFilter = fields.exportPngFilterType;
  v.pngInterlace = fields.exportPngInterlaceType;
  v.colorSpaceTag = kPresentProfileTag;
  v.colorSpaceTitle = core_->colorSpaceTitle();
  v.embedProfile = fields.exportEmbedProfile;
  v.embedEXIF = fields.exportEmbedEXIF;
  v.embedIPTC = fields.exportEmbedIPTC;
  // Shown unticked when the format allows no thumbnail, while the recipe's own flag keeps its
  // value.
  v.embedThumbnail = fields.exportEmbedThumbnail && core_->thumbnailAllowed();
  // The recipe has no separate flag for the box: a code of 0 means that none is used.
  v.useCreator = fields.exportCreatorCode != 0;
  v.creatorCode = core_->creatorText();
  v.tagNames = fields.spotlightTagNames.value_or(std::vector<std::string>{});
  v.tagNamesInXMP = fields.exportEmbedSpotlightTagNamesInXMP;
  // The values are matched by position, so their order must follow the members of the scale
  // structure.
  v.scale = {fields.exportResolution, fields.exportUnits,    fields.scaleToOption,
             fields.scaleToPercent,   fields.scaleToMax,     fields.scaleToMaxUnits,
             fields.scaleToWidth,     fields.scaleToHeight,  fields.scaleToUnits};
  v.scaleQuality = fields.scaleQuality;
  exportOptions_->colorSpacePopup()->setItemText(0, text(v.colorSpaceTitle));
  const bool metadata = core_->metadataAllowed();
  exportOptions_->load(v, {format.optionsTab, core_->sixteenBitAllowed(),
                           core_->compressedTiffAllowed(), metadata, core_->thumbnailAllowed(),
                           metadata});
}

void QVBatchWindowController::createJobsForImageDocs(
    const std::vector<std::shared_ptr<BatchImageDocument>>& docs) {
  core_->createJobsForImageDocs(docs);
  // Asked for again once the jobs are made, so that the label follows the naming state they leave
  // behind.
  exampleText_->setText(text(core_->exampleName()));
}

void QVBatchWindowController::createJobsForFiles(const std::vector<fs::path>& paths) {
  core_->createJobsForFiles(paths, recursive());
  exampleText_->setText(text(core_->exampleName()));
}

// Read from the defaults at each call, so a choice just stored by the open panel counts for the
// files picked with it. Without defaults, sub-folders are left out.
bool QVBatchWindowController::recursive() const {
  return setup_.defaults && setup_.defaults->bool_for_key(kRecursiveKey);
}

void QVBatchWindowController::chooseFiles() {
  // The panel needs the defaults to work with, so without them the button does nothing.
  if (!setup_.defaults) return;
  auto* panel = new OpenPanel(this, *setup_.defaults, OpenPanelKind::Batch);
  panel->setObjectName("chooseFilesPanel");
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowModality(Qt::WindowModal);
  // The options are stored before the jobs are made, which read the sub-folder choice.
  connect(panel, &QDialog::finished, this, [this, panel](int result) {
    std::vector<fs::path> paths;
    // finish() is called for a cancelled panel too; when it returns no paths, no jobs are made.
    for (const std::string& path : panel->finish(result)) paths.emplace_back(path);
    if (!paths.empty()) createJobsForFiles(paths);
  });
  panel->open();
}

void QVBatchWindowController::showWindow() {
  // Placed on the first showing only, so a window the user has moved is not moved back when shown
  // again.
  if (!placed_) placeWholeOnScreen(*this);
  placed_ = true;
  show();
  raise();
  activateWindow();
}

void QVBatchWindowController::closeEvent(QCloseEvent* event) {
  // A field being typed into reaches the recipe before it is written.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  // The core is told before the `closed` callback, so the owner hears of the close after the
  // recipes have been dealt with.
  core_->windowClosing();
  if (setup_.closed) setup_.closed();
  event->accept();
}

void QVBatchWindowController::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts a drag with any kind of URL; which of them are local files is sorted out at the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QVBatchWindowController::dropEvent(QDropEvent* event) {
  std::vector<fs::path> paths;
  // URLs that are not local files are skipped, so a mixed drop still delivers its files and
  // folders.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
  createJobsForFiles(paths);
  event->acceptProposedAction();
}
