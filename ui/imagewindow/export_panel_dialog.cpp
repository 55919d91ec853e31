#include "ui/imagewindow/export_panel_dialog.h"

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
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>

#include "app/batch/batch_window_core.h"
#include "platform/foundation/user_defaults.h"
#include "ui/imagewindow/export_option_items.h"
#include "ui/imagewindow/open_with_controls.h"

namespace {

namespace ep = export_panel;
using export_items::scalePage;
using export_items::selectTag;
using export_items::tagOf;

constexpr int kSaveToLastFolder = 0, kSaveToImageFolder = 10;

}  // namespace

QComboBox* QVExportPanel::addPopup(const char* name,
                                   const std::vector<std::pair<QString, int>>& items) {
  return export_items::makePopup(this, name, items);
}

QLineEdit* QVExportPanel::addNumber(const char* name, double value) {
  QLineEdit* field = export_items::makeNumberField(this, name);
  field->setText(QString::number(value));
  return field;
}

QComboBox* QVExportPanel::popup(const char* name) const { return findChild<QComboBox*>(name); }
QLineEdit* QVExportPanel::field(const char* name) const { return findChild<QLineEdit*>(name); }

QVExportPanel::QVExportPanel(ExportPanelModel& model,
                             std::vector<histogram_panel::ColorSpaceItem> profiles,
                             QSize sourceSize, Places places, QWidget* parent)
    : QDialog(parent),
      model_(model),
      source_(sourceSize),
      places_(std::move(places)),
      profiles_(std::move(profiles)) {
  setWindowTitle("Export");
  setObjectName("Export");
  setWindowModality(Qt::WindowModal);
  const ExportPanelOptions& o = model_.options();

  path_ = new QLineEdit(places_.path, this);
  path_->setObjectName("exportPath");
  auto* choose = new QPushButton("Choose…", this);
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getSaveFileName(this, "Export", path_->text());
    if (!chosen.isEmpty()) path_->setText(chosen);
  });
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(choose);

  std::vector<std::pair<QString, int>> formats;
  const auto& table = ExporterArray::sharedExporterArray().exporterArray();
  for (size_t i = 0; i < table.size(); ++i)
    formats.emplace_back(QString::fromStdString(table[i]->description()), int(i));
  QComboBox* format = addPopup("formatPopup", formats);
  QComboBox* depth = addPopup("bitDepthPopup", export_items::depths());

  const export_items::FormatOptionPages formatPages = export_items::makeFormatOptionPages(this);
  formatOptions_ = formatPages.pages;
  quality_ = formatPages.quality;
  qualityText_ = formatPages.qualityText;
  qualityTranslation_ = new QLabel(this);
  formatPages.qualityRow->addWidget(qualityTranslation_);

  QComboBox* colorSpace = new QComboBox(this);
  colorSpace->setObjectName("exportColorSpacePopup");
  for (const histogram_panel::ColorSpaceItem& item : profiles_) {
    if (item.separator) {
      colorSpace->insertSeparator(colorSpace->count());
      continue;
    }
    colorSpace->addItem(QString::fromStdString(item.title), item.tag);
    if (!item.enabled)
      static_cast<QStandardItemModel*>(colorSpace->model())
          ->item(colorSpace->count() - 1)
          ->setEnabled(false);
  }
  exif_ = new QCheckBox("EXIF", this);
  iptc_ = new QCheckBox("IPTC", this);
  auto* metadataRow = new QHBoxLayout;
  metadataRow->addWidget(exif_);
  metadataRow->addWidget(iptc_);
  metadataRow->addStretch();
  // Tag names, as in the batch window: separated by commas or semicolons.
  tagNames_ = new QLineEdit(this);
  tagNames_->setObjectName("exportTagNamesText");
  tagNames_->setPlaceholderText("Tags");
  tagsInXmp_ = new QCheckBox("In XMP", this);
  tagsInXmp_->setObjectName("exportTagNamesInXMPCheckbox");
  auto* tagsRow = new QHBoxLayout;
  tagsRow->addWidget(tagNames_, 1);
  tagsRow->addWidget(tagsInXmp_);

  OpenWithControls::Setup openWith;
  openWith.defaults = &model_.defaults();
  openWith.mimeType = [this] { return model_.mimeType(); };
  // The box and popup are remembered as soon as they change.
  openWith.changed = [this](bool enabled, const std::string& name) {
    model_.defaults().set("openWithAppEnabled", enabled);
    model_.defaults().set("openWithAppSelected", name);
    model_.defaults().synchronize();
  };
  openWith.listModified = [this] { showOpenWith(); };
  openWith_ = new OpenWithControls(std::move(openWith), this);

  auto* resolutionRow = new QHBoxLayout;
  resolutionRow->addWidget(addNumber("resolutionText", o.scale.resolution));
  resolutionRow->addWidget(addPopup("resolutionUnitsPopup", export_items::resolutionUnits()));
  resolutionRow->addStretch();

  scaleFields_ = export_items::makeScalePages(this);
  const std::pair<const char*, float> sizes[] = {{"scalePercentText", o.scale.scaleToPercent},
                                                 {"scaleToMaxText", o.scale.scaleToMax},
                                                 {"scaleToWidthText", o.scale.scaleToWidth},
                                                 {"scaleToHeightText", o.scale.scaleToHeight}};
  for (const auto& [name, value] : sizes) field(name)->setText(QString::number(value));
  outputSize_ = new QLabel(this);
  outputSize_->setObjectName("exportOutputSizeText");

  auto* form = new QFormLayout;
  form->addRow("Save as:", pathRow);
  form->addRow("Save to:", addPopup("defaultSaveToFolderPopup",
                                    {{"Last Export Folder", kSaveToLastFolder},
                                     {"Image Folder", kSaveToImageFolder}}));
  form->addRow("Format:", format);
  form->addRow("", formatOptions_);
  form->addRow("Depth:", depth);
  form->addRow("Profile:", colorSpace);
  form->addRow("Metadata:", metadataRow);
  form->addRow("Tags:", tagsRow);
  form->addRow("Resolution:", resolutionRow);
  form->addRow("Scale to:", addPopup("scaleToPopup", export_items::scaleTo()));
  form->addRow("", scaleFields_);
  form->addRow("Resampling:", addPopup("scaleQualityPopup", export_items::scaleQualities()));
  form->addRow("Output size:", outputSize_);
  form->addRow("", openWith_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumSize(752, 248);

  showOptions();
  showOpenWith();
  refreshOutputSize();
  QComboBox* saveTo = popup("defaultSaveToFolderPopup");
  selectTag(saveTo, places_.toImageFolder ? kSaveToImageFolder : kSaveToLastFolder);
  // Moves the file into the chosen folder, keeping its name. A folder typed in place of the
  // image's own is the last folder the other choice comes back to.
  connect(saveTo, &QComboBox::activated, this, [this, saveTo] {
    const QString typed = QFileInfo(path_->text()).absolutePath();
    if (QDir(typed) != QDir(places_.imageFolder) && QFileInfo(typed).isDir())
      places_.lastFolder = typed;
    const QString folder =
        tagOf(saveTo) == kSaveToLastFolder ? places_.lastFolder : places_.imageFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    path_->setText(QDir(folder).filePath(QFileInfo(path_->text()).fileName()));
  });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    readOptions();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(format, &QComboBox::activated, this, [this] { formatChanged(); });
  connect(depth, &QComboBox::activated, this, [this, depth] {
    model_.depthChange(tagOf(depth));
    showOptions();
  });
  connect(colorSpace, &QComboBox::activated, this, [this, colorSpace] {
    model_.colorSpaceChange(tagOf(colorSpace), colorSpace->currentText().toStdString());
  });
  connect(quality_, &QSlider::valueChanged, this, [this](int value) {
    qualityText_->setNum(value);
    qualityTranslation_->setText(QString::fromStdString(ep::qualityTranslation(float(value))));
  });
  connect(popup("scaleToPopup"), &QComboBox::activated, this, [this] {
    scaleFields_->setCurrentIndex(scalePage(tagOf(popup("scaleToPopup"))));
    refreshOutputSize();
  });
  connect(popup("resolutionUnitsPopup"), &QComboBox::activated, this, [this] {
    const int to = tagOf(popup("resolutionUnitsPopup"));
    QLineEdit* r = field("resolutionText");
    r->setText(QString::number(ep::convertResolution(r->text().toFloat(), shownResolutionUnits_, to)));
    shownResolutionUnits_ = to;
    refreshOutputSize();
  });
  connect(popup("scaleToMaxUnitsPopup"), &QComboBox::activated, this, [this] {
    unitsChanged(popup("scaleToMaxUnitsPopup"), shownMaxUnits_, {field("scaleToMaxText")});
  });
  connect(popup("scaleToUnitsPopup"), &QComboBox::activated, this, [this] {
    unitsChanged(popup("scaleToUnitsPopup"), shownBoxUnits_,
                 {field("scaleToWidthText"), field("scaleToHeightText")});
  });
  for (const char* name : {"resolutionText", "scalePercentText", "scaleToMaxText",
                           "scaleToWidthText", "scaleToHeightText"})
    connect(field(name), &QLineEdit::textEdited, this, [this] { refreshOutputSize(); });
}

void QVExportPanel::unitsChanged(QComboBox* unitPopup, int& shown,
                                 const std::vector<QLineEdit*>& fields) {
  readOptions();
  const int to = tagOf(unitPopup);
  for (QLineEdit* f : fields)
    f->setText(QString::number(ep::convertSize(f->text().toFloat(), shown, to, model_.options().scale)));
  shown = to;
  refreshOutputSize();
}

void QVExportPanel::formatChanged() {
  readOptions();
  model_.formatChange(tagOf(popup("formatPopup")));
  showOptions();
  // The file takes the format's extension.
  const QFileInfo file(path_->text());
  path_->setText(file.dir().filePath(file.completeBaseName() + "." +
                                     QString::fromStdString(model_.extension())));
}

void QVExportPanel::showOptions() {
  const ExportPanelOptions& o = model_.options();
  selectTag(popup("formatPopup"), o.formatIndex);
  formatOptions_->setCurrentIndex(ep::optionsTabPage(model_.fileType()));
  QComboBox* depth = popup("bitDepthPopup");
  selectTag(depth, o.depth);
  static_cast<QStandardItemModel*>(depth->model())->item(1)->setEnabled(model_.sixteenBitAllowed());
  QComboBox* tiff = popup("tiffCompressionPopup");
  selectTag(tiff, o.tiffCompression);
  for (int item : {1, 2})
    static_cast<QStandardItemModel*>(tiff->model())->item(item)->setEnabled(model_.compressedTiffAllowed());
  quality_->setValue(int(o.jpegQuality));
  qualityText_->setNum(int(o.jpegQuality));
  qualityTranslation_->setText(QString::fromStdString(ep::qualityTranslation(o.jpegQuality)));
  selectTag(popup("pngFilterPopup"), o.pngFilter);
  selectTag(popup("pngInterlacedPopup"), o.pngInterlace);
  exif_->setEnabled(model_.metadataAllowed());
  iptc_->setEnabled(model_.metadataAllowed());
  exif_->setChecked(o.embedEXIF);
  iptc_->setChecked(o.embedIPTC);
  QStringList names;
  for (const std::string& name : o.tagNames) names << QString::fromStdString(name);
  tagNames_->setText(names.join(", "));
  tagsInXmp_->setChecked(o.embedTagNamesInXMP);
  QComboBox* colorSpace = popup("exportColorSpacePopup");
  const int named = o.profileTag == 0 ? colorSpace->findText(QString::fromStdString(o.profileName)) : -1;
  const int byTag = colorSpace->findData(o.profileTag);
  colorSpace->setCurrentIndex(named >= 0 ? named : byTag >= 0 && o.profileTag != 0 ? byTag : 1);
  field("resolutionText")->setText(QString::number(o.scale.resolution));
  selectTag(popup("resolutionUnitsPopup"), o.scale.resolutionUnits);
  shownResolutionUnits_ = o.scale.resolutionUnits;
  selectTag(popup("scaleToPopup"), o.scale.scaleToOption);
  scaleFields_->setCurrentIndex(scalePage(o.scale.scaleToOption));
  field("scalePercentText")->setText(QString::number(o.scale.scaleToPercent));
  field("scaleToMaxText")->setText(QString::number(o.scale.scaleToMax));
  selectTag(popup("scaleToMaxUnitsPopup"), o.scale.scaleToMaxUnits);
  shownMaxUnits_ = o.scale.scaleToMaxUnits;
  field("scaleToWidthText")->setText(QString::number(o.scale.scaleToWidth));
  field("scaleToHeightText")->setText(QString::number(o.scale.scaleToHeight));
  selectTag(popup("scaleToUnitsPopup"), o.scale.scaleToUnits);
  shownBoxUnits_ = o.scale.scaleToUnits;
  selectTag(popup("scaleQualityPopup"), o.scaleQuality);
}

void QVExportPanel::readOptions() {
  ExportPanelOptions& o = model_.options();
  o.depth = tagOf(popup("bitDepthPopup"));
  o.jpegQuality = float(quality_->value());
  o.tiffCompression = tagOf(popup("tiffCompressionPopup"));
  o.pngFilter = tagOf(popup("pngFilterPopup"));
  o.pngInterlace = tagOf(popup("pngInterlacedPopup"));
  o.embedEXIF = exif_->isChecked();
  o.embedIPTC = iptc_->isChecked();
  o.tagNames = batch_window::parseTagNames(tagNames_->text().toStdString());
  o.embedTagNamesInXMP = tagsInXmp_->isChecked();
  o.openWith = openWith_->checkbox()->isChecked();
  o.openWithApp = openWith_->popup()->currentText().toStdString();
  QComboBox* colorSpace = popup("exportColorSpacePopup");
  o.profileTag = tagOf(colorSpace);
  o.profileName = o.profileTag == 0 ? colorSpace->currentText().toStdString() : std::string();
  o.scale.resolution = field("resolutionText")->text().toFloat();
  o.scale.resolutionUnits = tagOf(popup("resolutionUnitsPopup"));
  o.scale.scaleToOption = tagOf(popup("scaleToPopup"));
  o.scale.scaleToPercent = field("scalePercentText")->text().toFloat();
  o.scale.scaleToMax = field("scaleToMaxText")->text().toFloat();
  o.scale.scaleToMaxUnits = shownMaxUnits_;
  o.scale.scaleToWidth = field("scaleToWidthText")->text().toFloat();
  o.scale.scaleToHeight = field("scaleToHeightText")->text().toFloat();
  o.scale.scaleToUnits = shownBoxUnits_;
  o.scaleQuality = tagOf(popup("scaleQualityPopup"));
}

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

bool QVExportPanel::saveToOriginalFolder() const {
  return tagOf(popup("defaultSaveToFolderPopup")) != kSaveToLastFolder;
}
