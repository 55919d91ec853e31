#pragma once

#include <utility>
#include <vector>

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

// The popup items an export's options share between the export panel and the batch window:
// titles with the tags the recipes and jobs store.
namespace export_items {

using Items = std::vector<std::pair<QString, int>>;
const Items& depths();
// Items 1 and 2 are the compressions that 16 bits turn off.
const Items& tiffCompressions();
const Items& pngFilters();
const Items& pngInterlaces();
const Items& resolutionUnits();
const Items& scaleTo();
const Items& sizeUnits();
const Items& scaleQualities();

int tagOf(const QComboBox* popup);
void selectTag(QComboBox* popup, int tag);
// The page of the size fields for a scale-to option: percent, one side, or width and height.
int scalePage(int option);

// A popup of `owner` named `name` holding the items.
QComboBox* makePopup(QWidget* owner, const char* name, const Items& items);
// A field of `owner` named `name` for a number of at least 0.
QLineEdit* makeNumberField(QWidget* owner, const char* name);

}  // namespace export_items
