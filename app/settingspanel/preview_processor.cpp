/*
 * Hands the panel's settings changes to the engine's interactive processor, with one processor
 * method for each settings group. The processor is held weakly and locked for the length of a
 * call, so it stays alive while a change is handled. Once it is gone, calls do nothing.
 */
#include "app/settingspanel/preview_processor.h"

#include "engine/processor.h"

void EnginePreviewProcessor::groupChanged(SettingsGroup group, const QVSettings& settings) {
  const auto processor = processor_.lock();
  if (!processor) return;
  // The change methods get a pointer to the caller's own settings, not to a copy.
  const QVSettings* s = &settings;
  // There is no default case, so compilers that check enum switches can report a group added
  // without one; such a group would fall through and tell the processor nothing.
  switch (group) {
    case SettingsGroup::All:
      return processor->settingsChanged(s);
    case SettingsGroup::Exposure:
      return processor->exposureChanged(s);
    case SettingsGroup::Adjustments:
      return processor->adjustmentsChanged(s);
    case SettingsGroup::WhiteBalance:
      return processor->whiteBalanceChanged(s);
    case SettingsGroup::ColorMatrix:
      return processor->colorMatrixChanged(s);
    case SettingsGroup::InputProfile:
      return processor->inputProfileChanged(s);
    case SettingsGroup::WorkingProfile:
      return processor->workingProfileChanged(s);
    case SettingsGroup::ToneCurves:
      return processor->toneCurvesChanged(s);
    case SettingsGroup::RGBCurves:
      return processor->rgbCurvesChanged(s);
    case SettingsGroup::LabCurves:
      return processor->labCurvesChanged(s);
    case SettingsGroup::ChromaCurve:
      return processor->chromaCurveChanged(s);
    case SettingsGroup::RGBAndLabCurves:
      return processor->rgbAndLabCurvesChanged(s);
    case SettingsGroup::BlackAndWhite:
      return processor->bwChanged(s);
    case SettingsGroup::SharpenNoiseReduction:
      return processor->sharpenNoiseReductionChanged(s);
    case SettingsGroup::LensCorrection:
      return processor->lensCorrectionChanged(s);
    case SettingsGroup::Demosaic:
      return processor->demosaicChanged(s);
    case SettingsGroup::ProcessingDisabled:
      return processor->processingDisabledChanged(s);
  }
}

void EnginePreviewProcessor::colorManagementGlobalOptionsChanged() {
  if (const auto processor = processor_.lock()) processor->colorManagementGlobalOptionsChanged();
}
