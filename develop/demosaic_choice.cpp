#include "develop/demosaic_choice.h"

#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

DemosaicStage DemosaicStage::from_settings(const QVSettings& s) {
  const int32_t code = s.demosaicType();
  return {code, demosaicBoostsFillLight(code) ? 50.0f : 0.0f};
}
