/*
 * Shows a window-modal dialog that edits an export model's options and the path to write to.
 * showOptions copies the model into the controls and readOptions copies the controls back;
 * optionEdited decides after an edit whether the model must adapt, sizes must be converted or the
 * size text worked out again. The shown units record what the numbers on screen mean, so a unit
 * popup can convert from the former unit. OK first settles what happens to an existing file, then
 * reads the controls and accepts.
 */
#include "ui/imagewindow/export_panel_dialog.h"

#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>

#include "app/base/file_names.h"
#include "app/batch/batch_window_core.h"
#include "platform/foundation/user_defaults.h"
#include "ui/imagewindow/export_option_items.h"
#include "ui/imagewindow/field_hint.h"
#include "ui/imagewindow/open_with_controls.h"

namespace {

namespace ep = export_panel;
using export_items::selectTag;
using export_items::tagOf;

// Tags of the save-to popup's two entries. The code compares tags, not rows, and
// saveToOriginalFolder takes a tag other than the first as the image folder.
constexpr int kSaveToLastFolder = 0, kSaveToImageFolder = 10;

}  // namespace

QComboBox* QVExportPanel::popup(const char* name) const { return findChild<QComboBox*>(name); }
QLineEdit* QVExportPanel::field(const char* name) const { return findChild<QLineEdit*>(name); }

// The controls are built, then filled, and the edited callback is attached last, so edits reported
// during the first fill don't reach optionEdited. The model is held by reference and must outlive
// the panel.
QVExportPanel::QVExportPanel(ExportPanelModel& model,
                             std::vector<histogram_panel::ColorSpaceItem> profiles,
                             QSize sourceSize, Places places, Replacing replacing,
                             QWidget* parent)
    : QDialog(parent),
      model_(model),
      source_(sourceSize),
      places_(std::move(places)),
      replacing_(std::move(replacing)),
      profiles_(std::move(profiles)) {
  setWindowTitle("Export");
  setObjectName("Export");
  setWindowModality(Qt::WindowModal);
  path_ = new QLineEdit(places_.path, this);
  path_->setObjectName("exportPath");
  auto* choose = new QPushButton("Choose…", this);
  connect(choose, &QPushButton::clicked, this, [this] {
    // The panel asks about an existing file itself, once, when OK is pressed.
    const QString chosen = QFileDialog::getSaveFileName(this, "Export", path_->text(), QString(),
                                                        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) path_->setText(chosen);
  });
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(choose);

  using O = ExportOption;
  ExportOptionControls::Items formats;
  const auto& table = ExporterArray::sharedExporterArray().exporterArray();
  for (size_t i = 0; i < table.size(); ++i)
    formats.emplace_back(QString::fromStdString(table[i]->description()), int(i));
  // The panel leaves the TIFF byte order, the profile and thumbnail boxes and the creator code
  // to the exporters' defaults.
  options_ = std::make_unique<ExportOptionControls>(
      this, formats,
      std::initializer_list<O>{O::TiffLittleEndian, O::EmbedProfile, O::EmbedThumbnail,
                               O::UseCreator, O::CreatorCode});
  qualityTranslation_ = new QLabel(this);
  options_->qualityRow()->addWidget(qualityTranslation_);
  QComboBox* colorSpace = options_->colorSpacePopup();
  for (const histogram_panel::ColorSpaceItem& item : profiles_) {
    if (item.separator) {
      colorSpace->insertSeparator(colorSpace->count());
      continue;
    }
    colorSpace->addItem(QString::fromStdString(item.title), item.tag);
    // Separators take a row of their own, so the row to disable is found from the end just after
    // adding it, not from the index in profiles_. The cast relies on QComboBox's default model, a
    // QStandardItemModel.
    if (!item.enabled)
      static_cast<QStandardItemModel*>(colorSpace->model())
          ->item(colorSpace->count() - 1)
          ->setEnabled(false);
  }
  showFieldHint(*options_->tagNamesField(), "Tags");

  OpenWithControls::Setup openWith;
  openWith.defaults = &model_.defaults();
  openWith.mimeType = [this] { return model_.mimeType(); };
  // The box and popup are remembered as soon as they change.
  openWith.changed = [this](bool enabled, const std::string& name) {
    // These go straight to the defaults, so Cancel doesn't take them back; readOptions copies the
    // same choice into the model separately.
    model_.defaults().set("openWithAppEnabled", enabled);
    model_.defaults().set("openWithAppSelected", name);
    model_.defaults().synchronize();
  };
  openWith.listModified = [this] { showOpenWith(); };
  openWith_ = new OpenWithControls(std::move(openWith), this);

  outputSize_ = new QLabel(this);
  outputSize_->setObjectName("exportOutputSizeText");

  saveTo_ = export_items::makePopup(
      this, "defaultSaveToFolderPopup",
      {{"Last Export Folder", kSaveToLastFolder}, {"Image Folder", kSaveToImageFolder}});
  auto* form = new QFormLayout;
  form->addRow("Save as:", pathRow);
  form->addRow("Save to:", saveTo_);
  form->addRow("Format:", options_->control(O::Format));
  form->addRow("", options_->formatPages());
  form->addRow("Depth:", options_->control(O::Depth));
  form->addRow("Profile:", colorSpace);
  form->addRow("Metadata:", options_->row({O::EmbedEXIF, O::EmbedIPTC}));
  form->addRow("Tags:", options_->tagsRow());
  form->addRow("Resolution:", options_->row({O::Resolution, O::ResolutionUnits}));
  form->addRow("Scale to:", options_->control(O::ScaleTo));
  form->addRow("", options_->scalePages());
  form->addRow("Resampling:", options_->control(O::ScaleQuality));
  form->addRow("Output size:", outputSize_);
  form->addRow("", openWith_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumSize(752, 248);

  // showOptions and showOpenWith must come before refreshOutputSize: that one calls readOptions,
  // which would overwrite the model's options with the contents of controls not yet filled.
  showOptions();
  showOpenWith();
  refreshOutputSize();
  selectTag(saveTo_, places_.toImageFolder ? kSaveToImageFolder : kSaveToLastFolder);
  // Moves the file into the chosen folder, keeping its name. A folder typed in place of the
  // image's own is the last folder the other choice comes back to.
  connect(saveTo_, &QComboBox::activated, this, [this] {
    // With /a/x.png typed and /pics as the image folder, both folders existing, choosing Image
    // Folder stores /a as the last folder and gives /pics/x.png. Choosing Last Export Folder then
    // finds /pics typed, leaves the stored folder alone and gives /a/x.png.
    const QString typed = QFileInfo(path_->text()).absolutePath();
    if (QDir(typed) != QDir(places_.imageFolder) && QFileInfo(typed).isDir())
      places_.lastFolder = typed;
    const QString folder =
        tagOf(saveTo_) == kSaveToLastFolder ? places_.lastFolder : places_.imageFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    path_->setText(QDir(folder).filePath(QFileInfo(path_->text()).fileName()));
  });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // A refusal returns before accept, so the panel stays open. The controls are read once more
    // because edits such as tag names or metadata boxes don't reach the model by themselves.
    if (!mayWriteChosenFile()) return;
    readOptions();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  options_->edited = [this](ExportOption option) { optionEdited(option); };
}

// Clears the former answer first, so a Replace given for another path doesn't count for this one.
// A path where nothing exists passes without a question and leaves replaceAnswered_ false, which
// lets the caller tell a new file from an agreed replacement.
bool QVExportPanel::mayWriteChosenFile() {
  replaceAnswered_ = false;
  const std::filesystem::path chosen = outputPath().toStdString();
  std::error_code ec;
  if (!std::filesystem::exists(chosen, ec)) return true;
  // The focus is noted before the question takes it; the QPointer turns null should that widget be
  // deleted meanwhile.
  const QPointer<QWidget> focused = focusWidget();
  // A folder can't be replaced: its notice is shown, the answer is ignored and replaceAnswered_
  // stays false, so OK is refused.
  if (file_names::is_folder(chosen)) {
    replacing_.prompt->ask(ep::folderNotice(chosen));
  } else {
    const ep::ExistingFile kind = ep::existingFile(
        chosen, replacing_.exportedImage,
        replacing_.openImages ? replacing_.openImages() : std::vector<std::filesystem::path>());
    replaceAnswered_ =
        replacing_.prompt->ask(ep::replaceQuestion(chosen, kind)) == ep::kReplaceButton;
  }
  if (!replaceAnswered_) takeKeyboardBack(focused);
  return replaceAnswered_;
}

void QVExportPanel::takeKeyboardBack(QWidget* control) {
  // The question's window is the image window's: as it goes, the window manager may hand the
  // keyboard to the image window, which the panel blocks.
  activateWindow();
  if (control) control->setFocus(Qt::OtherFocusReason);
}

void QVExportPanel::optionEdited(ExportOption option) {
  using O = ExportOption;
  switch (option) {
    case O::Format: formatChanged(); return;
    case O::Depth:
      model_.depthChange(options_->store().depth);
      showOptions();
      return;
    case O::ColorSpace: {
      const ExportOptionValues v = options_->store();
      model_.colorSpaceChange(v.colorSpaceTag, v.colorSpaceTitle);
      return;
    }
    case O::JpegQuality:
      qualityTranslation_->setText(
          QString::fromStdString(ep::qualityTranslation(float(options_->store().jpegQuality))));
      return;
    case O::ResolutionUnits: {
      // readOptions already stores the new unit beside a number still meant in the old one. The
      // conversion therefore starts from shownResolutionUnits_, and showOptions afterwards records
      // the new unit as the shown one.
      readOptions();
      ExportScaleOptions& scale = model_.options().scale;
      scale.resolution =
          ep::convertResolution(scale.resolution, shownResolutionUnits_, scale.resolutionUnits);
      showOptions();
      refreshOutputSize();
      return;
    }
    case O::ScaleToMaxUnits:
      unitsChanged(&ExportScaleOptions::scaleToMaxUnits, shownMaxUnits_,
                   {&ExportScaleOptions::scaleToMax});
      return;
    case O::ScaleToUnits:
      unitsChanged(&ExportScaleOptions::scaleToUnits, shownBoxUnits_,
                   {&ExportScaleOptions::scaleToWidth, &ExportScaleOptions::scaleToHeight});
      return;
    case O::ScaleTo:
    case O::Resolution:
    case O::ScalePercent:
    case O::ScaleToMax:
    case O::ScaleToWidth:
    case O::ScaleToHeight: refreshOutputSize(); return;
    // The rest are read when the panel closes.
    default: return;
  }
}

void QVExportPanel::unitsChanged(int32_t ExportScaleOptions::*units, int32_t shown,
                                 std::initializer_list<float ExportScaleOptions::*> sizes) {
  // The new unit is taken from the controls, because readOptions puts the formerly shown unit back
  // into the model so that sizes and units agree there.
  const int32_t to = options_->store().scale.*units;
  readOptions();
  ExportScaleOptions& scale = model_.options().scale;
  // The conversion works from a copy: when width and height are both converted, the height must
  // not be computed from a scale whose width has already changed.
  const ExportScaleOptions before = scale;
  for (float ExportScaleOptions::*size : sizes)
    scale.*size = ep::convertSize(before.*size, shown, to, before);
  scale.*units = to;
  showOptions();
  refreshOutputSize();
}

void QVExportPanel::formatChanged() {
  // Pending edits are saved first, since showOptions below reloads the controls from the model.
  readOptions();
  model_.formatChange(options_->store().format);
  showOptions();
  // The file takes the format's extension.
  const QFileInfo file(path_->text());
  // Only the last suffix is exchanged: /out/a.b.jpg becomes /out/a.b.tif when the model's
  // extension is tif, and a name without a dot just gains the extension.
  path_->setText(file.dir().filePath(file.completeBaseName() + "." +
                                     QString::fromStdString(model_.extension())));
}

void QVExportPanel::showOptions() {
  const ExportPanelOptions& o = model_.options();
  ExportOptionValues v;
  v.format = o.formatIndex;
  v.depth = o.depth;
  // The control takes whole numbers, so a quality of 87.6 is loaded as 87, and the next
  // readOptions stores 87.
  v.jpegQuality = int(o.jpegQuality);
  v.tiffCompression = o.tiffCompression;
  v.pngFilter = o.pngFilter;
  v.pngInterlace = o.pngInterlace;
  v.colorSpaceTag = o.profileTag;
  v.colorSpaceTitle = o.profileName;
  v.embedEXIF = o.embedEXIF;
  v.embedIPTC = o.embedIPTC;
  v.tagNames = o.tagNames;
  v.tagNamesInXMP = o.embedTagNamesInXMP;
  v.scale = o.scale;
  v.scaleQuality = o.scaleQuality;
  ExportOptionLimits limits;
  limits.formatPage = ep::optionsTabPage(model_.fileType());
  limits.sixteenBit = model_.sixteenBitAllowed();
  limits.compressedTiff = model_.compressedTiffAllowed();
  limits.metadata = model_.metadataAllowed();
  options_->load(v, limits);
  qualityTranslation_->setText(QString::fromStdString(ep::qualityTranslation(o.jpegQuality)));
  // Recorded here because this is where the numbers on screen change; unitsChanged and the
  // resolution case convert from these units.
  shownResolutionUnits_ = o.scale.resolutionUnits;
  shownMaxUnits_ = o.scale.scaleToMaxUnits;
  shownBoxUnits_ = o.scale.scaleToUnits;
}

// Copies the controls into the model except for the format, which formatChanged passes to the
// model's formatChange instead.
void QVExportPanel::readOptions() {
  ExportPanelOptions& o = model_.options();
  const ExportOptionValues v = options_->store();
  o.depth = v.depth;
  o.jpegQuality = float(v.jpegQuality);
  o.tiffCompression = v.tiffCompression;
  o.pngFilter = v.pngFilter;
  o.pngInterlace = v.pngInterlace;
  o.embedEXIF = v.embedEXIF;
  o.embedIPTC = v.embedIPTC;
  o.tagNames = v.tagNames;
  o.embedTagNamesInXMP = v.tagNamesInXMP;
  o.openWith = openWith_->checkbox()->isChecked();
  o.openWithApp = openWith_->popup()->currentText().toStdString();
  o.profileTag = v.colorSpaceTag;
  // The title is kept for tag 0 alone; with another tag the name is empty and the tag identifies
  // the profile.
  o.profileName = v.colorSpaceTag == 0 ? v.colorSpaceTitle : std::string();
  o.scale = v.scale;
  // The size units are the ones the sizes are shown in.
  o.scale.scaleToMaxUnits = shownMaxUnits_;
  o.scale.scaleToUnits = shownBoxUnits_;
  o.scaleQuality = v.scaleQuality;
}

// Reads the controls into the model first, so the size is worked out from what is on screen, and
// the model already holds these edits before OK.
void QVExportPanel::refreshOutputSize() {
  readOptions();
  const QVSize size =
      outputSizeForExportOptions(model_.options().scale, {double(source_.width()), double(source_.height())});
  outputSize_->setText(QString::fromStdString(ep::outputSizeText(size)));
}

void QVExportPanel::showOpenWith() {
  const foundation::UserDefaults& defaults = model_.defaults();
  openWith_->showChoice(defaults.string_for_key("openWithAppSelected").value_or(""),
                        defaults.bool_for_key("openWithAppEnabled"));
}

QString QVExportPanel::outputPath() const { return path_->text(); }

// Reports the popup's choice and not the path, which may have been typed by hand since.
bool QVExportPanel::saveToOriginalFolder() const {
  return tagOf(saveTo_) != kSaveToLastFolder;
}
