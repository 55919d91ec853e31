/*
 * Builds the widgets for a set of export options and copies values between them and an
 * ExportOptionValues. The constructor first settles which options are offered, then the small
 * maker methods create each control, file it under its option and connect its signals. User edits
 * go through report() to the edited callback, while load() raises a flag that keeps its own
 * changes from being reported. store() reads the same controls back into a fresh set of values.
 * Two stacks of pages, one for the format and one for the size, are switched to match the current
 * choice.
 */
#include "ui/imagewindow/export_option_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStringList>

#include "app/batch/batch_window_core.h"
#include "ui/imagewindow/export_option_items.h"

namespace {

using export_items::selectTag;
using export_items::tagOf;

constexpr int kCreatorCodeLength = 4;
constexpr int kCreatorFieldWidth = 60;
constexpr int kQualityMaximum = 100;
// Without the profile the window's values name, the first item after the heading.
constexpr int kFallbackColorSpaceItem = 1;
// This and the next constant are positions in the popups, not tags, so they must follow the order
// of the items in depths() and tiffCompressions().
constexpr int kSixteenBitItem = 1;
constexpr int kCompressedTiffItems[] = {1, 2};

// The cast relies on the popup keeping the QStandardItemModel that QComboBox creates by default.
// An index past the end yields a null item and is ignored.
void setItemEnabled(QComboBox* popup, int index, bool enabled) {
  if (auto* item = static_cast<QStandardItemModel*>(popup->model())->item(index))
    item->setEnabled(enabled);
}

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

// The cast is unchecked: the caller must name the class the option's control was made with. A null
// control stays null.
template <typename Control>
Control* ExportOptionControls::as(ExportOption option) const {
  return static_cast<Control*>(control(option));
}

// The flag matters most for the quality slider, whose valueChanged signal also fires when load()
// sets it. The signals connected for the other controls fire only on user action.
void ExportOptionControls::report(ExportOption option) const {
  if (!loading_ && edited) edited(option);
}

// For an option that is not offered nothing is made, its entry in controls_ stays null, and null
// is returned. The other makers follow the same rule.
QComboBox* ExportOptionControls::popup(ExportOption option, const char* name, const Items& items) {
  if (!offered_[size_t(option)]) return nullptr;
  QComboBox* made = export_items::makePopup(owner_, name, items);
  controls_[size_t(option)] = made;
  // activated fires even when the user picks the item that is already current, so an edit may be
  // reported without a changed value.
  QObject::connect(made, &QComboBox::activated, owner_, [this, option] { report(option); });
  return made;
}

QLineEdit* ExportOptionControls::number(ExportOption option, const char* name) {
  if (!offered_[size_t(option)]) return nullptr;
  QLineEdit* made = export_items::makeNumberField(owner_, name);
  controls_[size_t(option)] = made;
  // Each keystroke is reported as an edit, so the field may hold half-typed text at that moment.
  // editingFinished comes on Return or loss of focus, and with the validator in place only for
  // text it accepts.
  QObject::connect(made, &QLineEdit::textEdited, owner_, [this, option] { report(option); });
  QObject::connect(made, &QLineEdit::editingFinished, owner_, [this, option] {
    if (finished) finished(option);
  });
  return made;
}

// Makes a free text field: it reports like number() but has no validator, so leaving it is
// signalled whatever it contains.
void ExportOptionControls::field(ExportOption option, const char* name) {
  if (!offered_[size_t(option)]) return;
  auto* made = new QLineEdit(owner_);
  made->setObjectName(name);
  controls_[size_t(option)] = made;
  QObject::connect(made, &QLineEdit::textEdited, owner_, [this, option] { report(option); });
  QObject::connect(made, &QLineEdit::editingFinished, owner_, [this, option] {
    if (finished) finished(option);
  });
}

void ExportOptionControls::checkbox(ExportOption option, const char* name, const QString& title) {
  if (!offered_[size_t(option)]) return;
  auto* made = new QCheckBox(title, owner_);
  made->setObjectName(name);
  controls_[size_t(option)] = made;
  // clicked, unlike toggled, stays silent when load() calls setChecked().
  QObject::connect(made, &QCheckBox::clicked, owner_, [this, option] { report(option); });
}

// Options without a control are skipped. The layout has no parent yet, so the caller must install
// it in a widget or another layout, which then owns it.
QHBoxLayout* ExportOptionControls::row(std::initializer_list<ExportOption> options) const {
  auto* made = new QHBoxLayout;
  for (ExportOption option : options)
    if (QWidget* widget = control(option)) made->addWidget(widget);
  made->addStretch();
  return made;
}

// Both tag controls are used without a null check, so this may be called only where both options
// are offered. The stretch factor of 1 gives the spare width to the field.
QHBoxLayout* ExportOptionControls::tagsRow() const {
  auto* made = new QHBoxLayout;
  made->addWidget(control(ExportOption::TagNames), 1);
  made->addWidget(control(ExportOption::TagNamesInXMP));
  return made;
}

QComboBox* ExportOptionControls::colorSpacePopup() const {
  return as<QComboBox>(ExportOption::ColorSpace);
}

QLineEdit* ExportOptionControls::tagNamesField() const {
  return as<QLineEdit>(ExportOption::TagNames);
}

ExportOptionControls::ExportOptionControls(QWidget* owner, const Items& formats,
                                           std::initializer_list<ExportOption> without)
    : owner_(owner) {
  using O = ExportOption;
  // This has to be settled before the first maker runs, since each of them consults offered_ to
  // decide whether to create its control.
  offered_.fill(true);
  for (ExportOption option : without) offered_[size_t(option)] = false;
  popup(O::Format, "formatPopup", formats);
  popup(O::Depth, "bitDepthPopup", export_items::depths());

  formatPages_ = new QStackedWidget(owner);
  formatPages_->setObjectName("formatOptionsTabPanel");
  // As high as its tallest page, not as the form around it.
  formatPages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The pages are added in the order ExportOptionLimits::formatPage numbers them: this blank page
  // is 0, then quality 1, TIFF 2 and PNG 3. load() uses that number directly as the index.
  formatPages_->addWidget(new QWidget(owner));
  auto* qualityPage = new QWidget(owner);
  qualityRow_ = new QHBoxLayout(qualityPage);
  auto* quality = new QSlider(Qt::Horizontal, qualityPage);
  quality->setObjectName("jpegQualitySlider");
  quality->setRange(0, kQualityMaximum);
  // The slider is filed here without asking offered_, so it exists in every window, and load() and
  // store() use it without a check.
  controls_[size_t(O::JpegQuality)] = quality;
  qualityText_ = new QLabel(qualityPage);
  qualityRow_->addWidget(new QLabel("Quality:", qualityPage));
  qualityRow_->addWidget(quality, 1);
  qualityRow_->addWidget(qualityText_);
  // valueChanged covers dragging, keys and calls to setValue(), so the number beside the slider
  // follows them all.
  QObject::connect(quality, &QSlider::valueChanged, owner, [this](int value) {
    qualityText_->setNum(value);
    report(ExportOption::JpegQuality);
  });
  formatPages_->addWidget(qualityPage);

  auto* tiffPage = new QWidget(owner);
  popup(O::TiffCompression, "tiffCompressionPopup", export_items::tiffCompressions());
  checkbox(O::TiffLittleEndian, "tiffLittleEndianCheckbox", "Little-endian");
  auto* tiffRow = row({O::TiffCompression, O::TiffLittleEndian});
  tiffRow->insertWidget(0, new QLabel("Compression:", tiffPage));
  // Installing the layout moves the controls from the owner to this page, so they show and hide
  // with it.
  tiffPage->setLayout(tiffRow);
  formatPages_->addWidget(tiffPage);
  auto* pngPage = new QWidget(owner);
  popup(O::PngFilter, "pngFilterPopup", export_items::pngFilters());
  popup(O::PngInterlace, "pngInterlacedPopup", export_items::pngInterlaces());
  auto* pngRow = row({O::PngFilter, O::PngInterlace});
  pngRow->insertWidget(0, new QLabel("Filter:", pngPage));
  pngPage->setLayout(pngRow);
  formatPages_->addWidget(pngPage);

  // Made without items, so load() can find a profile only after the window has filled the popup.
  popup(O::ColorSpace, "exportColorSpacePopup", {});
  checkbox(O::EmbedProfile, "embedProfileCheckbox", "Profile");
  checkbox(O::EmbedEXIF, "embedEXIFCheckbox", "EXIF");
  checkbox(O::EmbedIPTC, "embedIPTCCheckbox", "IPTC");
  checkbox(O::EmbedThumbnail, "embedThumbnailCheckbox", "Thumbnail");
  checkbox(O::UseCreator, "useCreatorCheckbox", "Creator code:");
  field(O::CreatorCode, "creatorText");
  if (auto* code = as<QLineEdit>(O::CreatorCode)) {
    code->setMaxLength(kCreatorCodeLength);
    code->setMaximumWidth(kCreatorFieldWidth);
  }
  // Separated by commas or semicolons.
  field(O::TagNames, "exportTagNamesText");
  checkbox(O::TagNamesInXMP, "exportTagNamesInXMPCheckbox", "In XMP");

  number(O::Resolution, "resolutionText");
  popup(O::ResolutionUnits, "resolutionUnitsPopup", export_items::resolutionUnits());
  popup(O::ScaleTo, "scaleToPopup", export_items::scaleTo());
  // The size fields follow the scale option at once.
  QObject::connect(as<QComboBox>(O::ScaleTo), &QComboBox::activated, owner, [this] {
    // The page follows the chosen item's tag, not its position. popup() connected its own handler
    // first, so the edited callback has already run when the page changes here.
    scalePages_->setCurrentIndex(export_items::scalePage(tagOf(as<QComboBox>(ExportOption::ScaleTo))));
  });
  scalePages_ = new QStackedWidget(owner);
  scalePages_->setObjectName("scaleToTabView");
  scalePages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* percentPage = new QWidget(owner);
  auto* percentRow = new QHBoxLayout(percentPage);
  percentRow->addWidget(number(O::ScalePercent, "scalePercentText"));
  percentRow->addWidget(new QLabel("%", percentPage));
  percentRow->addStretch();
  auto* sidePage = new QWidget(owner);
  auto* sideRow = new QHBoxLayout(sidePage);
  sideRow->addWidget(number(O::ScaleToMax, "scaleToMaxText"));
  sideRow->addWidget(popup(O::ScaleToMaxUnits, "scaleToMaxUnitsPopup", export_items::sizeUnits()));
  sideRow->addStretch();
  auto* boxPage = new QWidget(owner);
  auto* boxRow = new QHBoxLayout(boxPage);
  boxRow->addWidget(number(O::ScaleToWidth, "scaleToWidthText"));
  boxRow->addWidget(new QLabel("x", boxPage));
  boxRow->addWidget(number(O::ScaleToHeight, "scaleToHeightText"));
  boxRow->addWidget(popup(O::ScaleToUnits, "scaleToUnitsPopup", export_items::sizeUnits()));
  boxRow->addStretch();
  // The order must match scalePage(): percent is 0, one side 1, width and height 2.
  for (QWidget* page : {percentPage, sidePage, boxPage}) scalePages_->addWidget(page);
  popup(O::ScaleQuality, "scaleQualityPopup", export_items::scaleQualities());
}

// Fills the controls from the values and enables what the limits allow. The limits are kept for
// the overload that takes values alone. loading_ stays set until the last control is filled, so a
// step added here belongs before it is cleared.
void ExportOptionControls::load(const ExportOptionValues& v, const ExportOptionLimits& limits) {
  using O = ExportOption;
  limits_ = limits;
  loading_ = true;
  selectTag(as<QComboBox>(O::Format), v.format);
  formatPages_->setCurrentIndex(limits.formatPage);
  auto* depth = as<QComboBox>(O::Depth);
  selectTag(depth, v.depth);
  // Disabling an item only stops the user from choosing it; if it is the current one it stays
  // selected.
  setItemEnabled(depth, kSixteenBitItem, limits.sixteenBit);
  auto* tiff = as<QComboBox>(O::TiffCompression);
  selectTag(tiff, v.tiffCompression);
  for (int item : kCompressedTiffItems) setItemEnabled(tiff, item, limits.compressedTiff);
  selectTag(as<QComboBox>(O::PngFilter), v.pngFilter);
  selectTag(as<QComboBox>(O::PngInterlace), v.pngInterlace);
  as<QSlider>(O::JpegQuality)->setValue(v.jpegQuality);
  // setValue() emits nothing when the value is unchanged, so the label is also set directly.
  // Loading 0 into a new slider, which already stands at 0, would otherwise leave it blank.
  qualityText_->setNum(v.jpegQuality);
  const std::pair<O, bool> boxes[] = {{O::TiffLittleEndian, v.tiffLittleEndian},
                                      {O::EmbedProfile, v.embedProfile},
                                      {O::EmbedEXIF, v.embedEXIF},
                                      {O::EmbedIPTC, v.embedIPTC},
                                      {O::EmbedThumbnail, v.embedThumbnail},
                                      {O::UseCreator, v.useCreator},
                                      {O::TagNamesInXMP, v.tagNamesInXMP}};
  // Boxes a window leaves out are null and skipped; their values are not shown anywhere.
  for (const auto& [option, on] : boxes)
    if (auto* box = as<QCheckBox>(option)) box->setChecked(on);
  for (O option : {O::EmbedProfile, O::EmbedEXIF, O::EmbedIPTC})
    if (QWidget* box = control(option)) box->setEnabled(limits.metadata);
  if (QWidget* box = control(O::EmbedThumbnail)) box->setEnabled(limits.thumbnail);
  for (O option : {O::TagNames, O::TagNamesInXMP}) control(option)->setEnabled(limits.tagNames);
  if (auto* code = as<QLineEdit>(O::CreatorCode)) {
    code->setEnabled(v.useCreator);
    // With the creator box off, the field is disabled but keeps the text it had, and store() still
    // reads that text.
    if (v.useCreator) code->setText(text(v.creatorCode));
  }
  QStringList names;
  for (const std::string& name : v.tagNames) names << text(name);
  // The names are joined with a separator the field accepts from the user, so store() can split
  // them again.
  tagNamesField()->setText(names.join(", "));
  QComboBox* colorSpace = colorSpacePopup();
  // Listed profiles all carry tag 0 and can be told apart only by title; any other item is found
  // by its tag. Both searches give -1 when nothing matches, which leads to the fallback item.
  const int index = v.colorSpaceTag == 0 ? colorSpace->findText(text(v.colorSpaceTitle))
                                         : colorSpace->findData(v.colorSpaceTag);
  colorSpace->setCurrentIndex(index >= 0 ? index : kFallbackColorSpaceItem);
  const std::pair<O, float> numbers[] = {{O::Resolution, v.scale.resolution},
                                         {O::ScalePercent, v.scale.scaleToPercent},
                                         {O::ScaleToMax, v.scale.scaleToMax},
                                         {O::ScaleToWidth, v.scale.scaleToWidth},
                                         {O::ScaleToHeight, v.scale.scaleToHeight}};
  for (const auto& [option, value] : numbers) as<QLineEdit>(option)->setText(QString::number(value));
  const std::pair<O, int> tags[] = {{O::ResolutionUnits, v.scale.resolutionUnits},
                                    {O::ScaleTo, v.scale.scaleToOption},
                                    {O::ScaleToMaxUnits, v.scale.scaleToMaxUnits},
                                    {O::ScaleToUnits, v.scale.scaleToUnits},
                                    {O::ScaleQuality, v.scaleQuality}};
  for (const auto& [option, tag] : tags) selectTag(as<QComboBox>(option), tag);
  // Selecting the scale item from code does not emit activated, so the size page has to be
  // switched here as well.
  scalePages_->setCurrentIndex(export_items::scalePage(v.scale.scaleToOption));
  loading_ = false;
}

// Reads the controls back into a new set of values, the reverse of load(). Popups give their
// current item's tag, and the limits play no part, so disabled controls are read like the others.
ExportOptionValues ExportOptionControls::store() const {
  using O = ExportOption;
  ExportOptionValues v;
  const auto tag = [this](O option) { return tagOf(as<QComboBox>(option)); };
  // Without a box the value is left untouched and keeps the default from ExportOptionValues.
  const auto checked = [this](O option, bool& value) {
    if (auto* box = as<QCheckBox>(option)) value = box->isChecked();
  };
  // toFloat() gives 0 for an empty field or text that is not a number, which can happen when this
  // is called in the middle of typing.
  const auto numberOf = [this](O option) { return as<QLineEdit>(option)->text().toFloat(); };
  v.format = tag(O::Format);
  v.depth = tag(O::Depth);
  v.jpegQuality = as<QSlider>(O::JpegQuality)->value();
  v.tiffCompression = tag(O::TiffCompression);
  checked(O::TiffLittleEndian, v.tiffLittleEndian);
  v.pngFilter = tag(O::PngFilter);
  v.pngInterlace = tag(O::PngInterlace);
  // Tag and title are stored together because load() needs the title to find a listed profile,
  // whose tag is 0.
  v.colorSpaceTag = tag(O::ColorSpace);
  v.colorSpaceTitle = colorSpacePopup()->currentText().toStdString();
  checked(O::EmbedProfile, v.embedProfile);
  checked(O::EmbedEXIF, v.embedEXIF);
  checked(O::EmbedIPTC, v.embedIPTC);
  checked(O::EmbedThumbnail, v.embedThumbnail);
  checked(O::UseCreator, v.useCreator);
  if (auto* code = as<QLineEdit>(O::CreatorCode)) v.creatorCode = code->text().toStdString();
  v.tagNames = batch_window::parseTagNames(tagNamesField()->text().toStdString());
  checked(O::TagNamesInXMP, v.tagNamesInXMP);
  v.scale.resolution = numberOf(O::Resolution);
  v.scale.resolutionUnits = tag(O::ResolutionUnits);
  v.scale.scaleToOption = tag(O::ScaleTo);
  v.scale.scaleToPercent = numberOf(O::ScalePercent);
  v.scale.scaleToMax = numberOf(O::ScaleToMax);
  v.scale.scaleToMaxUnits = tag(O::ScaleToMaxUnits);
  v.scale.scaleToWidth = numberOf(O::ScaleToWidth);
  v.scale.scaleToHeight = numberOf(O::ScaleToHeight);
  v.scale.scaleToUnits = tag(O::ScaleToUnits);
  v.scaleQuality = tag(O::ScaleQuality);
  return v;
}
