/*
 * Lets the user edit a toolbar's items, display mode and icon size through two lists and a few
 * controls. Each change goes to customization_ first, and listItems then rebuilds the toolbar list
 * from it, so the widgets never hold the order of the items on their own. The entries carry their
 * identifiers as user data, which is how a chosen row leads back to an item. Done and Cancel only
 * close the dialog as accepted or rejected.
 */
#include "ui/imagewindow/toolbar_customize_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/imagewindow/named_images.h"

namespace toolbar = image_window_toolbar;

namespace {

// Tall enough to show most of the items without scrolling.
constexpr int kListHeight = 360;

// The display modes in the popup's order.
constexpr std::pair<const char*, toolbar::DisplayMode> kDisplayModes[] = {
    {"Icon and Text", toolbar::DisplayMode::IconAndLabel},
    {"Icon Only", toolbar::DisplayMode::IconOnly},
    {"Text Only", toolbar::DisplayMode::LabelOnly}};

// An entry of `list` for the item; its image is inked as the list's text.
QListWidgetItem* listEntry(std::string_view identifier, const QListWidget& list) {
  // Used without a null test, so `identifier` must be one that itemDescription knows.
  const toolbar::ItemDescription* item = toolbar::itemDescription(identifier);
  // The length is passed because a string_view need not end in a null character.
  auto* entry = new QListWidgetItem(QString::fromUtf8(item->label.data(), int(item->label.size())));
  // Adding and greying read the identifier back from this role, not from the visible label.
  entry->setData(Qt::UserRole, QString::fromUtf8(identifier.data(), int(identifier.size())));
  entry->setToolTip(QString::fromUtf8(item->tooltip.data(), int(item->tooltip.size())));
  if (!item->image.empty()) entry->setIcon(namedIcon(item->image, list, QPalette::Text));
  return entry;
}

QPushButton* button(const char* title, const char* name, QWidget* parent) {
  auto* made = new QPushButton(title, parent);
  made->setObjectName(name);
  // Buttons in a dialog are auto-default otherwise, and Return would press whichever of these has
  // the focus.
  made->setAutoDefault(false);
  return made;
}

}  // namespace

ToolbarCustomizeDialog::ToolbarCustomizeDialog(const toolbar::Configuration& current,
                                               QWidget* parent)
    : QDialog(parent), customization_(current) {
  setWindowTitle("Customize Toolbar");
  setObjectName("toolbarCustomizeDialog");
  setWindowModality(Qt::WindowModal);

  available_ = new QListWidget(this);
  available_->setObjectName("availableItems");
  // Filled once; later only the enabled flag of these entries changes.
  for (std::string_view identifier : toolbar::allowedItemIdentifiers())
    available_->addItem(listEntry(identifier, *available_));
  items_ = new QListWidget(this);
  items_->setObjectName("toolbarItems");
  for (QListWidget* list : {available_, items_}) list->setMinimumHeight(kListHeight);

  QPushButton* add = button("Add", "addItem", this);
  QPushButton* remove = button("Remove", "removeItem", this);
  QPushButton* up = button("Move Up", "moveItemUp", this);
  QPushButton* down = button("Move Down", "moveItemDown", this);
  QPushButton* defaults = button("Restore Default Set", "restoreDefaultItems", this);
  connect(add, &QPushButton::clicked, this, [this] { addChosenItem(); });
  connect(available_, &QListWidget::itemDoubleClicked, this, [this] { addChosenItem(); });
  connect(remove, &QPushButton::clicked, this, [this] { removeChosenItem(); });
  connect(up, &QPushButton::clicked, this, [this] { moveChosenItem(-1); });
  connect(down, &QPushButton::clicked, this, [this] { moveChosenItem(1); });
  connect(defaults, &QPushButton::clicked, this, [this] {
    customization_.restoreDefaultItems();
    listItems(0);
  });

  auto* show = new QComboBox(this);
  show->setObjectName("displayMode");
  // The mode travels as item data, so the popup's order need not match the enum's values.
  for (const auto& [title, mode] : kDisplayModes) show->addItem(title, int(mode));
  const int shown = show->findData(int(customization_.configuration().displayMode));
  // findData gives -1 for a mode that is not in the popup, and the first entry is shown instead.
  // The signal is connected afterwards, so this initial choice is not written back to
  // customization_.
  show->setCurrentIndex(std::max(shown, 0));
  connect(show, &QComboBox::currentIndexChanged, this, [this, show] {
    customization_.setDisplayMode(toolbar::DisplayMode(show->currentData().toInt()));
  });
  auto* small = new QCheckBox("Use Small Size", this);
  small->setObjectName("smallSize");
  // Set before connecting, for the same reason as the popup.
  small->setChecked(customization_.configuration().sizeMode == toolbar::SizeMode::Small);
  connect(small, &QCheckBox::toggled, this, [this](bool on) {
    customization_.setSizeMode(on ? toolbar::SizeMode::Small : toolbar::SizeMode::Regular);
  });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Items the toolbar can show:", this), 0, 0);
  grid->addWidget(new QLabel("Toolbar:", this), 0, 2);
  grid->addWidget(available_, 1, 0);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {add, remove, up, down}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(defaults);
  grid->addLayout(buttons, 1, 1);
  grid->addWidget(items_, 1, 2);
  auto* modes = new QHBoxLayout;
  modes->addWidget(new QLabel("Show:", this));
  modes->addWidget(show);
  modes->addWidget(small);
  modes->addStretch();
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Only the text changes; the button keeps its accept role and still emits accepted.
  box->button(QDialogButtonBox::Ok)->setText("Done");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(modes);
  layout->addWidget(box);
  // Needs both lists to exist, since it fills one and greys entries in the other.
  listItems(0);
}

void ToolbarCustomizeDialog::addChosenItem() {
  const QListWidgetItem* chosen = available_->currentItem();
  if (!chosen) return;
  // After the toolbar's chosen item, else at the end.
  const int row = items_->currentRow();
  // With row 2 of five chosen, the new item goes in at 3 and becomes the chosen one, so repeated
  // adds line up in order. With no row chosen it goes in at 5.
  const size_t at = row < 0 ? customization_.configuration().items.size() : size_t(row) + 1;
  // The list is rebuilt only if the item was really added.
  if (customization_.add(chosen->data(Qt::UserRole).toString().toStdString(), at))
    listItems(int(at));
}

void ToolbarCustomizeDialog::removeChosenItem() {
  const int row = items_->currentRow();
  if (row < 0) return;
  customization_.remove(size_t(row));
  // The same row now holds the item that followed; after removing the last one, listItems clamps
  // to the new last row.
  listItems(row);
}

void ToolbarCustomizeDialog::moveChosenItem(int step) {
  const int row = items_->currentRow();
  const int to = row + step;
  // The row needs its own test: with nothing chosen it is -1, and a step of 1 would give a
  // valid-looking target of 0.
  if (row < 0 || to < 0 || to >= items_->count()) return;
  customization_.move(size_t(row), size_t(to));
  // The selection follows the item, so pressing the button again moves it further.
  listItems(to);
}

void ToolbarCustomizeDialog::listItems(int chosen) {
  // This deletes the entries, so no pointer to one may be kept across a call.
  items_->clear();
  for (const std::string& identifier : customization_.configuration().items)
    items_->addItem(listEntry(identifier, *items_));
  // An empty list is skipped because std::clamp needs its upper bound, here -1, to be no less than
  // the lower.
  if (items_->count() > 0) items_->setCurrentRow(std::clamp(chosen, 0, items_->count() - 1));
  // Items that are in the toolbar already and appear once are greyed in the palette.
  for (int i = 0; i < available_->count(); ++i) {
    QListWidgetItem* entry = available_->item(i);
    const bool addable = customization_.canAdd(entry->data(Qt::UserRole).toString().toStdString());
    // Only the enabled bit is touched, and it is set again once removing an item makes it addable.
    entry->setFlags(addable ? entry->flags() | Qt::ItemIsEnabled
                            : entry->flags() & ~Qt::ItemIsEnabled);
  }
}
