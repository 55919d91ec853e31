/*
 * Copies the white balance settings unchanged into a comparable value; the positional initialiser
 * must follow the member order.
 */
#include "develop/white_balance_choice.h"

#include "settings/qv_settings.h"

WhiteBalanceStage WhiteBalanceStage::from_settings(const QVSettings& settings) {
  return {
      settings.whiteBalanceType(), settings.wbRedMultiplier(),      settings.wbGreenMultiplier(),
      settings.wbBlueMultiplier(), settings.wbPreserveLuminosity(), settings.dngTemp(),
      settings.dngTint()};
}
