#pragma once

#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

// The items of the name-pattern controls that the rename panel and the batch window share,
// each tagged with the value the pattern stores.
namespace rename_items {

using Items = std::vector<std::pair<QString, int>>;

// The name parts every pattern offers; the first, empty, leaves the part out.
const QStringList& nameParts();
const Items& caseFormats();
const Items& dateFormats();
const Items& dateSeparators();
const Items& digits();

// A popup of `owner` named `name` holding the items.
QComboBox* makePopup(QWidget* owner, const char* name, const Items& items);

}  // namespace rename_items
