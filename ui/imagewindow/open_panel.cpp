/*
 * Puts the options for reading raw files under Qt's file dialog and carries them from the
 * preferences to the controls and back. The panel's constructor reads the stored options and loads
 * them into the view. When the user confirms, accept decides whether the choice stands and notes
 * folders picked in the list in chosenInList_. After the dialog has closed, finish collects the
 * controls, stores them and returns the paths, so it relies on accept having run first.
 */
#include "ui/imagewindow/open_panel.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/openable_types.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr int kMinimumOptionsWidth = 452, kMinimumOptionsHeight = 172;
// Room for a dozen rows of the file list above the options.
constexpr int kPanelWidth = 760, kPanelHeight = 640;

// The number beside a title is what is stored, not the row, so rows can move or be retitled
// without changing what saved preferences mean. The first row is also where selectTag ends up for
// a number it does not find.
const std::pair<const char*, int64_t> kAppleRawItems[] = {
    {"Raw decoder, then image reader", 0},
    {"Raw decoder; image reader for standard images only", 1},
    {"Image reader only", 2},
};

const std::pair<const char*, int64_t> kRawSizeItems[] = {
    {"Camera crop", kRawSizeCameraCrop},
    {"Whole sensor", kRawSizeWholeSensor},
    {"Custom trims", kRawSizeUserTrims},
    {"2.35:1", 101},
    {"1.85:1", 102},
    {"16:9", 103},
    {"3:2", 104},
    {"4:3", 105},
    {"5:4", 106},
    {"1:1", 107},
};

// The position in both lists is the index into trimLabels_, trimFields_ and rawSize.trims as well,
// so all of them have to keep the order left, right, top, bottom.
const char* const kTrimTitles[] = {"Left:", "Right:", "Top:", "Bottom:"};
const char* const kTrimNames[] = {"rawImageSizeLeftTextBox", "rawImageSizeRightTextBox",
                                  "rawImageSizeTopTextBox", "rawImageSizeBottomTextBox"};

QCheckBox* box(const char* title, const char* name, QWidget* parent) {
  auto* check = new QCheckBox(title, parent);
  check->setObjectName(name);
  return check;
}

QComboBox* popup(const char* name, const auto& items, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  // Stored as qint64 and looked up as qint64 in selectTag: int64_t can be long where qint64 is
  // long long, and a QVariant tells the two apart.
  for (const auto& [title, tag] : items) combo->addItem(title, QVariant::fromValue<qint64>(tag));
  return combo;
}

int64_t selectedTag(const QComboBox* combo) { return combo->currentData().toLongLong(); }

void selectTag(QComboBox* combo, int64_t tag) {
  // findData gives -1 for a tag that is not listed, which becomes row 0. A stored raw size of 999
  // would show as "Camera crop", and options() would then return that row's tag.
  combo->setCurrentIndex(std::max(0, combo->findData(QVariant::fromValue<qint64>(tag))));
}

}  // namespace

OpenOptionsView::OpenOptionsView(QWidget* parent) : QWidget(parent) {
  setObjectName("openFilesAccessoryView");
  setMinimumSize(kMinimumOptionsWidth, kMinimumOptionsHeight);
  recursive_ = box("Open images in subfolders", "recursivelyOpenSubfoldersButton", this);
  rawOnly_ = box("Open raw images only", "loadRawImagesOnlyButton", this);
  dontCombinePixelShift_ = box("Do not combine pixel-shift images",
                               "combinePixelShiftImagesPentaxSonyButton", this);
  teleconverterCrop_ = box("Apply the digital teleconverter crop",
                           "applyFujifilmDigitalTeleconverterCropButton", this);
  appleRaw_ = popup("useAppleRawPopup", kAppleRawItems, this);
  rawSize_ = popup("rawImageSizePopup", kRawSizeItems, this);
  warning_ = new QLabel("Edges outside the camera's crop may show dark or coloured borders.", this);
  warning_->setObjectName("rawImageSizeWarningText");
  warning_->setWordWrap(true);

  auto* form = new QFormLayout(this);
  for (QCheckBox* check : {recursive_, rawOnly_, dontCombinePixelShift_, teleconverterCrop_})
    form->addRow(check);
  form->addRow("Decoding:", appleRaw_);
  form->addRow("Raw image size:", rawSize_);
  auto* trims = new QHBoxLayout;
  for (size_t side = 0; side < trimFields_.size(); ++side) {
    trimLabels_[side] = new QLabel(kTrimTitles[side], this);
    trimFields_[side] = new QLineEdit(this);
    trimFields_[side]->setObjectName(kTrimNames[side]);
    // Accepts whole numbers from 0 to 1048576, though unfinished text may stand while the user
    // types. The field owns its validator, so both go together.
    trimFields_[side]->setValidator(new QIntValidator(0, 1 << 20, trimFields_[side]));
    trimFields_[side]->setMaximumWidth(56);
    trims->addWidget(trimLabels_[side]);
    trims->addWidget(trimFields_[side]);
  }
  form->addRow(trims);
  form->addRow(warning_);
  // activated comes only from the user's own choice, not from setCurrentIndex; that is why load
  // calls showRawSizeControls itself.
  connect(rawSize_, &QComboBox::activated, this,
          [this] { showRawSizeControls(selectedTag(rawSize_)); });
}

void OpenOptionsView::load(const OpenOptions& options) {
  // Has to come first, because showRawSizeControls fills the trim fields from loaded_.
  loaded_ = options;
  recursive_->setChecked(options.recursive);
  rawOnly_->setChecked(options.rawImagesOnly);
  dontCombinePixelShift_->setChecked(options.dontCombinePixelShift);
  teleconverterCrop_->setChecked(options.teleconverterCrop);
  selectTag(appleRaw_, options.appleRawTag);
  selectTag(rawSize_, options.rawSize.tag);
  showRawSizeControls(options.rawSize.tag);
}

OpenOptions OpenOptionsView::options() const {
  // Starts from the loaded copy, so that whatever has no control in this view passes through
  // unchanged.
  OpenOptions options = loaded_;
  options.recursive = recursive_->isChecked();
  options.rawImagesOnly = rawOnly_->isChecked();
  options.dontCombinePixelShift = dontCombinePixelShift_->isChecked();
  options.teleconverterCrop = teleconverterCrop_->isChecked();
  options.appleRawTag = selectedTag(appleRaw_);
  options.rawSize.tag = selectedTag(rawSize_);
  for (size_t side = 0; side < trimFields_.size(); ++side)
    options.rawSize.trims[side] = trimFields_[side]->text().toLongLong();
  return options;
}

// The fields show the stored trims whenever they come into view.
void OpenOptionsView::showRawSizeControls(int64_t tag) {
  const RawSizeVisibility shown = rawSizeVisibility(tag);
  // The text comes from loaded_, not from what was typed: going to a size without trims and back
  // puts the loaded numbers in again.
  for (size_t side = 0; side < trimFields_.size(); ++side) {
    if (shown.trims)
      trimFields_[side]->setText(QString::number(loaded_.rawSize.trims[side]));
    trimLabels_[side]->setVisible(shown.trims);
    trimFields_[side]->setVisible(shown.trims);
  }
  warning_->setVisible(shown.warning);
}

OpenPanel::OpenPanel(QWidget* parent, foundation::UserDefaults& defaults, OpenPanelKind kind)
    : QFileDialog(parent, kind == OpenPanelKind::Batch ? "Choose" : "Open"),
      defaults_(defaults),
      kind_(kind) {
  // Qt's own panel, which can take the options view.
  setOption(QFileDialog::DontUseNativeDialog);
  // Lets several files be chosen at once.
  setFileMode(QFileDialog::ExistingFiles);
  setLabelText(QFileDialog::Accept, kind == OpenPanelKind::Batch ? "Choose" : "Open");
  QStringList patterns;
  // A type with a quote in it makes no file pattern and is left out; the others become patterns,
  // as "jpg" becomes "*.jpg". They are joined with spaces below because Qt splits a filter there.
  for (const std::string& type : supportedFileTypes())
    if (type.find('\'') == std::string::npos) patterns << QString("*.%1").arg(QString::fromStdString(type));
  setNameFilters({QString("Images (%1)").arg(patterns.join(' ')), "All Files (*)"});
  // Shows the filter as plain "Images", without the long list of patterns in its brackets.
  setOption(QFileDialog::HideNameFilterDetails);
  // Without a folder to start in, Qt's own choice of directory stands.
  if (const auto folder = openPanelStartFolder(defaults_))
    setDirectory(QString::fromStdString(folder->string()));

  const OpenOptions options = readOpenOptions(defaults_, kind_);
  view_ = new OpenOptionsView(this);
  view_->load(options);
  disclosure_ = new QToolButton(this);
  disclosure_->setObjectName("openOptionsDisclosure");
  disclosure_->setText("Options");
  disclosure_->setCheckable(true);
  disclosure_->setArrowType(Qt::RightArrow);
  disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(disclosure_, &QToolButton::toggled, this, [this](bool open) {
    view_->setVisible(open);
    disclosure_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  });
  disclosure_->setChecked(options.disclosed);
  // A new button is unchecked and toggled is sent only on a change, so for folded options
  // setChecked(false) sends nothing and the view has to be hidden here.
  view_->setVisible(options.disclosed);
  // Qt's widget panel lays its parts out in a grid. The button and the view go into two new rows
  // below the last one, across all columns, so that Qt's own cells stay where they are.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const int row = grid->rowCount();
    grid->addWidget(disclosure_, row, 0, 1, grid->columnCount(), Qt::AlignLeft);
    grid->addWidget(view_, row + 1, 0, 1, grid->columnCount());
  }
  resize(kPanelWidth, kPanelHeight);
  // Qt's panel offers its button for files only; a selected folder is a choice here too.
  auto* buttons = findChild<QDialogButtonBox*>();
  for (auto* list : findChildren<QAbstractItemView*>()) {
    if (!list->selectionModel()) continue;
    // Slots run in the order they were connected, so this one follows those the panel made in its
    // constructor and can switch the button on again after them. It never switches the button off;
    // that remains Qt's work.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, buttons] {
      if (buttons && !selectedInList().isEmpty())
        if (QPushButton* choose = buttons->button(QDialogButtonBox::Open)) choose->setEnabled(true);
    });
  }
}

QStringList OpenPanel::selectedInList() const {
  QStringList paths;
  for (const auto* list : findChildren<QAbstractItemView*>()) {
    // Qt's panel holds a list and a detail view and shows one at a time, so the hidden one is
    // passed over. Before the panel is on screen nothing is visible and the result is empty.
    if (!list->isVisible() || !list->selectionModel()) continue;
    // selectedRows gives one index for a row, where selectedIndexes would repeat a file for each
    // column of the detail view.
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
      const QString path = index.data(QFileSystemModel::FilePathRole).toString();
      if (!path.isEmpty() && !paths.contains(path)) paths << path;
    }
  }
  return paths;
}

void OpenPanel::accept() {
  // Qt's panel would enter a chosen folder; here folders are chosen like files.
  const QStringList listed = selectedInList();
  // One folder is enough: the whole selection, files included, is then kept in the list's order.
  // QDialog::accept closes the panel without the step in QFileDialog::accept that would enter the
  // folder.
  if (std::any_of(listed.begin(), listed.end(),
                  [](const QString& path) { return QFileInfo(path).isDir(); })) {
    chosenInList_ = listed;
    QDialog::accept();
    return;
  }
  // No folder is selected in the list, but a typed path can still name one. If every path exists
  // the panel closes with them, folders too.
  const QStringList chosen = selectedFiles();
  const bool allThere =
      !chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(),
                                       [](const QString& path) { return QFileInfo::exists(path); });
  if (!allThere) {
    // An empty choice or a path that does not exist is left to Qt, with its own checks and
    // messages.
    QFileDialog::accept();
    return;
  }
  QDialog::accept();
}

std::vector<std::string> OpenPanel::finish(int result) {
  OpenOptions options = view_->options();
  options.disclosed = disclosure_->isChecked();
  // A cancelled batch chooser stores only whether the options were unfolded; the other cases store
  // everything, a cancelled Open included.
  if (kind_ == OpenPanelKind::Batch && result != QDialog::Accepted) {
    storeOpenOptionsDisclosed(defaults_, options.disclosed, kind_);
  } else {
    storeOpenOptions(defaults_, options, kind_);
  }
  std::vector<std::string> chosen;
  if (result != QDialog::Accepted) return chosen;
  // The paths kept by accept win over selectedFiles, since they are the ones that include folders.
  for (const QString& file : chosenInList_.isEmpty() ? selectedFiles() : chosenInList_)
    chosen.push_back(file.toStdString());
  // Reached only after an accepted choice, so cancelling leaves the remembered folder alone.
  rememberOpenFolder(defaults_, chosen);
  return chosen;
}


std::vector<std::string> OpenPanel::run() { return finish(exec()); }
