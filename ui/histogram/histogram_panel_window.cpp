/*
 * Builds the histogram panel and passes data between its controls, the HistogramCounter and the
 * view. Previews go to the counter, which is created with this panel as its surface; setBusy,
 * showTexts and redrawHistogram are that surface's side. The view fetches the bins from the
 * counter when it paints and sends pointer positions back to pointerReadout. Popup choices are
 * stored in the preferences as tags and applied to the counter. showPanel starts the counter's
 * loading thread, and closing or destroying the panel stops it.
 */
#include "ui/histogram/histogram_panel_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "ui/histogram/histogram_view.h"

namespace {

namespace hp = histogram_panel;

// The kind popup's titles, kind 1 first; an item's tag is its kind minus 1.
constexpr const char* kKindTitles[] = {"RGB",        "Red",        "Green",          "Blue",
                                       "Colors",     "Luminosity", "Hue",            "Saturation",
                                       "Colors + RGB", "CIE L*",   "CIE Luminance", "CIE Chroma"};
// A title's position is its tag, which is stored under kLastBinCount and passed to binCountForTag,
// so the order here must agree with that function.
constexpr const char* kBinTitles[] = {"256", "512", "1024"};
constexpr int kSliderMiddle = 25;

// The statistics fields, each with its object name and caption.
struct FieldName {
  const char* name;
  const char* caption;
};
constexpr FieldName kFields[] = {{"redMinText", "Red min"},     {"redMaxText", "Red max"},
                                 {"greenMinText", "Green min"}, {"greenMaxText", "Green max"},
                                 {"blueMinText", "Blue min"},   {"blueMaxText", "Blue max"},
                                 {"meanText", "Mean"},          {"stdDeviationText", "Std. dev."},
                                 {"pixelsText", "Pixels"},      {"levelText", "Level"},
                                 {"countText", "Count"}};

void selectByData(QComboBox* popup, int64_t tag) {
  const int index = popup->findData(QVariant::fromValue<qlonglong>(tag));
  // An unknown tag leaves the popup as it was, which in the constructor means on its first item.
  if (index >= 0) popup->setCurrentIndex(index);
}

}  // namespace

QVHistogramController::QVHistogramController(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Tool), setup_(std::move(setup)), counter_(HistogramCounter::create(this)) {
  setWindowTitle("Histogram");
  setObjectName("Histogram");
  foundation::UserDefaults& defaults = *setup_.defaults;
  counter_->setUse16bitLabels(defaults.bool_for_key(kUse16bitPixelLabelsKey));

  typePopup_ = new QComboBox(this);
  for (int tag = 0; tag < int(std::size(kKindTitles)); ++tag)
    typePopup_->addItem(kKindTitles[tag], QVariant::fromValue<qlonglong>(tag));
  binCountPopup_ = new QComboBox(this);
  for (int tag = 0; tag < int(std::size(kBinTitles)); ++tag)
    binCountPopup_->addItem(kBinTitles[tag], QVariant::fromValue<qlonglong>(tag));
  busyArrows_ = new QProgressBar(this);
  busyArrows_->setRange(0, 1);
  busyArrows_->setTextVisible(false);
  busyArrows_->setMaximumWidth(40);
  // Shown only while counting; its place stays so the popups do not move.
  QSizePolicy keepPlace = busyArrows_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  busyArrows_->setSizePolicy(keepPlace);
  busyArrows_->setVisible(false);
  auto* popups = new QHBoxLayout;
  popups->addWidget(typePopup_);
  popups->addWidget(binCountPopup_);
  // Without a colour-space choice colorSpacePopup_ stays null, which the end of the constructor
  // tests again.
  if (setup_.colorSpaces != nullptr) {
    colorSpacePopup_ = new QComboBox(this);
    popups->addWidget(colorSpacePopup_);
  }
  popups->addStretch();
  popups->addWidget(busyArrows_);

  view_ = new QVHistogramView(*this, this);
  yScaleSlider_ = new QSlider(Qt::Horizontal, this);
  yScaleSlider_->setRange(0, 2 * kSliderMiddle);
  yScaleSlider_->setValue(kSliderMiddle);
  moreLessButton_ = new QToolButton(this);
  moreLessButton_->setCheckable(true);
  moreLessButton_->setArrowType(Qt::RightArrow);
  moreLessButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  moreLessButton_->setText("Show more");
  moreLessButton_->setAutoRaise(true);

  statistics_ = new QWidget(this);
  auto* grid = new QGridLayout(statistics_);
  grid->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  for (const FieldName& f : kFields) {
    auto* value = new QLabel(statistics_);
    // The object name is what field() searches for later.
    value->setObjectName(f.name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two caption and value pairs share a grid row. "Red max", at 1, lands in row 0, columns 2 and
    // 3; "Blue min", at 4, in row 2, columns 0 and 1.
    grid->addWidget(new QLabel(QString(f.caption) + ":", statistics_), row / 2, (row % 2) * 2);
    grid->addWidget(value, row / 2, (row % 2) * 2 + 1);
    ++row;
  }

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(popups);
  layout->addWidget(view_, 0, Qt::AlignHCenter);
  layout->addWidget(yScaleSlider_);
  layout->addWidget(moreLessButton_);
  layout->addWidget(statistics_);
  statistics_->setVisible(false);

  // activated comes only from a choice by the user, not from setCurrentIndex, so the constructor
  // calls both popup actions itself after selecting the stored items.
  QObject::connect(typePopup_, &QComboBox::activated, this, [this] { typePopupAction(); });
  QObject::connect(binCountPopup_, &QComboBox::activated, this, [this] { binCountPopupAction(); });
  QObject::connect(yScaleSlider_, &QSlider::valueChanged, this, [this](int value) {
    view_->setHistogramScaleAdjust(hp::gainForSlider(value));
  });
  QObject::connect(moreLessButton_, &QToolButton::clicked, this, [this] { toggleMoreInfo(); });

  // The section has just been hidden, so this toggle can only expand it.
  if (defaults.bool_for_key(hp::kIsExpanded)) toggleMoreInfo();
  selectByData(typePopup_, defaults.integer_for_key(hp::kLastType));
  // This also writes the tag back: a stored tag without an item is replaced by that of the first
  // item, which is the one showing.
  typePopupAction();
  selectByData(binCountPopup_, defaults.integer_for_key(hp::kLastBinCount));
  binCountPopupAction();
  if (colorSpacePopup_ != nullptr) {
    const int selected = setup_.colorSpaces->rebuild(setup_.colorSpaceItems);
    for (const hp::ColorSpaceItem& item : setup_.colorSpaces->items()) {
      if (item.separator) {
        // A separator takes up a row of the popup, so rows and positions in items() stay equal.
        // Both the selected index and the one given to choose() depend on that.
        colorSpacePopup_->insertSeparator(colorSpacePopup_->count());
        continue;
      }
      colorSpacePopup_->addItem(QString::fromStdString(item.title));
      if (!item.enabled) {
        // The cast holds because a QComboBox uses a QStandardItemModel unless given another model.
        // The item just added is the last row.
        auto* model = static_cast<QStandardItemModel*>(colorSpacePopup_->model());
        model->item(colorSpacePopup_->count() - 1)->setEnabled(false);
      }
    }
    colorSpacePopup_->setCurrentIndex(selected);
    QObject::connect(colorSpacePopup_, &QComboBox::activated, this, [this](int index) {
      // The popup shows the row that choose() returns, which need not be the row clicked.
      colorSpacePopup_->setCurrentIndex(setup_.colorSpaces->choose(index));
    });
  }
}

QVHistogramController::~QVHistogramController() {
  // Qt deletes the child widgets only in the base destructor, after this body, so the labels, view
  // and busy bar still exist during both calls.
  counter_->killLoadingThread();
  counter_->drain();
}

QLabel* QVHistogramController::field(const char* name) const {
  // Gives null for an unknown name. showTexts and pointerReadout use the result directly, so the
  // names they pass must match those in kFields.
  return findChild<QLabel*>(name);
}

void QVHistogramController::updateHistogram(std::shared_ptr<const PreviewImage> buffer,
                                            const IccProfile* profile) {
  counter_->updateHistogram(std::move(buffer), profile);
}

void QVHistogramController::showPanel() {
  show();
  raise();
  counter_->startLoadingThread();
}

// Closing only hides the panel, as it is not set to be deleted on close; showPanel can bring it
// back and start the thread again.
void QVHistogramController::closeEvent(QCloseEvent* event) {
  setBusy(false);
  counter_->killLoadingThread();
  if (setup_.closed) setup_.closed();
  event->accept();
}

void QVHistogramController::typePopupAction() {
  const int64_t tag = typePopup_->currentData().toLongLong();
  setup_.defaults->set(hp::kLastType, tag);
  counter_->setHistogramType(hp::kindForTypeTag(tag));
  // The view takes its colours and its number of overlaid channels from the counter's kind, so a
  // new kind needs a repaint.
  view_->update();
}

void QVHistogramController::binCountPopupAction() {
  const int64_t tag = binCountPopup_->currentData().toLongLong();
  setup_.defaults->set(hp::kLastBinCount, tag);
  const int bins = hp::binCountForTag(tag);
  // Set ahead of the early return, because the constructor's call may find the bin count unchanged
  // while the panel has no fixed width yet.
  setFixedWidth(hp::panelContentWidth(bins));
  if (bins == counter_->histogramBinCount()) return;
  counter_->setHistogramBinCount(bins);
  view_->setFixedWidth(hp::viewWidth(bins));
}

void QVHistogramController::toggleMoreInfo() {
  // isVisible is also false while the whole panel is hidden, so a call made then expands the
  // section whatever its earlier state.
  const bool expand = !statistics_->isVisible();
  statistics_->setVisible(expand);
  moreLessButton_->setChecked(expand);
  moreLessButton_->setArrowType(expand ? Qt::DownArrow : Qt::RightArrow);
  moreLessButton_->setText(expand ? "Show less" : "Show more");
  setup_.defaults->set(hp::kIsExpanded, expand);
}

void QVHistogramController::setBusy(bool busy) {
  // The flag is kept apart from the bar's visibility, which is also false whenever the panel
  // itself is hidden.
  if (busy == progressBusy_) return;
  progressBusy_ = busy;
  // A zero range makes the bar run without an end.
  busyArrows_->setRange(0, busy ? 0 : 1);
  busyArrows_->setVisible(busy);
}

void QVHistogramController::showTexts(const std::optional<HistogramTexts>& texts) {
  const auto set = [this](const char* name, const std::string& text) {
    field(name)->setText(QString::fromStdString(text));
  };
  // Without texts, a default HistogramTexts fills the fields.
  const HistogramTexts t = texts.value_or(HistogramTexts{});
  set("redMinText", t.minR);
  set("redMaxText", t.maxR);
  set("greenMinText", t.minG);
  set("greenMaxText", t.maxG);
  set("blueMinText", t.minB);
  set("blueMaxText", t.maxB);
  set("meanText", t.mean);
  set("stdDeviationText", t.deviation);
  set("pixelsText", t.pixels);
  // Level and Count belong to pointerReadout, so new statistics leave them alone and only missing
  // ones clear them.
  if (!texts) {
    set("levelText", "");
    set("countText", "");
  }
}

// update() only schedules a paint; the bins are fetched when paintEvent runs.
void QVHistogramController::redrawHistogram() { view_->update(); }

void QVHistogramController::pointerReadout(double x) {
  int binCount = 0;
  // Called only for the bin count it writes to its second argument; the bins it returns are
  // dropped.
  counter_->bins(1, binCount);
  field("levelText")->setNum(hp::binUnderPointer(x, binCount));
  // QLabel::setNum takes an int or a double, so the count is turned into text as a 64-bit integer
  // to keep all its digits.
  field("countText")->setText(QString::number(qulonglong(counter_->countUnderPointer(x))));
}
