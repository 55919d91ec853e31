#pragma once

#include <cstdint>
#include <string>

class QVSettingsController;

// The colour-matrix page of the profiles group: the nine matrix fields with their steppers,
// saturation and hue, and the black level, black limit, white level, white limit and baseline
// exposure, each with a Default popup (index 0 Default, 1 a custom value) whose first item
// carries the image's own level.

// The smallest 2^k - 1 (k at least 8) not below the raw white level: what the stored levels
// are percentages of.
int32_t whiteClassCeiling(int64_t maximum);

enum class MatrixLevel { BlackLevel, BlackLimit, WhiteLevel, WhiteLimit };

// A control value (whole units of the control) as stored, and back; -1 stands for Default.
float storedMatrixLevel(MatrixLevel level, int32_t controlValue);
int32_t matrixLevelControlValue(MatrixLevel level, float stored);

// The Default item's title for an image of these raw levels.
std::string matrixLevelDefaultTitle(MatrixLevel level, int64_t black, int64_t maximum);

// The matrix field of `row` and `column` ("ccm01Text": row 0, column 1; its stepper is the
// pair's slider) and its action. The field shows stored element column x 3 + row.
std::string matrixField(int row, int column);
std::string matrixAction(int row, int column);

void addColorMatrixControls(QVSettingsController& controller);
