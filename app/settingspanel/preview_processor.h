#pragma once

#include <memory>

class QVSettings;
class QVImageProcessor;

// The groups of develop settings the interactive processor takes one at a time; each has its
// own change method on the processor.
enum class SettingsGroup {
  All,
  Exposure,
  Adjustments,
  WhiteBalance,
  ColorMatrix,
  InputProfile,
  WorkingProfile,
  ToneCurves,
  RGBCurves,
  LabCurves,
  ChromaCurve,
  RGBAndLabCurves,
  BlackAndWhite,
  SharpenNoiseReduction,
  LensCorrection,
  Demosaic,
  ProcessingDisabled,
};

// What renders the preview, as the settings panel sees it. Main thread.
class PreviewProcessor {
 public:
  virtual ~PreviewProcessor() = default;
  virtual void groupChanged(SettingsGroup group, const QVSettings& settings) = 0;
  virtual void colorManagementGlobalOptionsChanged() = 0;
};

// The engine's interactive processor behind the panel's port; a processor already gone is
// skipped.
class EnginePreviewProcessor : public PreviewProcessor {
 public:
  explicit EnginePreviewProcessor(std::weak_ptr<QVImageProcessor> processor)
      : processor_(std::move(processor)) {}
  void groupChanged(SettingsGroup group, const QVSettings& settings) override;
  void colorManagementGlobalOptionsChanged() override;

 private:
  std::weak_ptr<QVImageProcessor> processor_;
};
