#include "develop/monochrome/black_and_white.h"

#include "settings/black_and_white_types.h"
#include "settings/qv_settings.h"

BlackAndWhiteStage BlackAndWhiteStage::from_settings(const QVSettings& s) {
  BlackAndWhiteStage row;
  row.bwType = s.bwType();
  if (bwTakesMixerWeights(row.bwType)) {
    row.bwRed = static_cast<float>(s.bwRed()) * 0.01f;
    row.bwGreen = static_cast<float>(s.bwGreen()) * 0.01f;
    row.bwBlue = static_cast<float>(s.bwBlue()) * 0.01f;
    row.bwConstant = static_cast<float>(s.bwConstant()) * 0.01f;
    if (s.bwPreserveLuminosity()) {
      const double excess =
          (static_cast<double>(row.bwRed) + row.bwGreen + row.bwBlue + row.bwConstant - 1.0) / 3.0;
      row.bwRed = static_cast<float>(row.bwRed - excess);
      row.bwGreen = static_cast<float>(row.bwGreen - excess);
      row.bwBlue = static_cast<float>(row.bwBlue - excess);
    }
  } else if (row.bwType == kBwTonedGreyProfile) {
    row.bwHue = s.bwHue();
    row.bwChroma = s.bwChroma();
  }
  return row;
}
