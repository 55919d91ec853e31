/*
 * Hands the recipe's resolution, units and scaling fields to the shared export scale functions, so
 * the arithmetic lives there and not in the recipe.
 */
#include "app/base/export_scale.h"
#include "app/jobqueue/batch_settings.h"

float QVBatchSettings::exportPixelsPerInch() const {
  // The leading :: is needed because the member of the same name hides the free function.
  return ::exportPixelsPerInch(fields_.exportResolution, fields_.exportUnits);
}

float QVBatchSettings::exportPixelsPerCM() const {
  return ::exportPixelsPerCM(fields_.exportResolution, fields_.exportUnits);
}

float QVBatchSettings::exportPixelsPerMM() const {
  return ::exportPixelsPerMM(fields_.exportResolution, fields_.exportUnits);
}

QVBatchSettings::Size QVBatchSettings::getOutputSizeForExportOptions(Size in) const {
  const Fields& f = fields_;
  // Filled by position, so the order must match the members of ExportScaleOptions.
  const ExportScaleOptions options{f.exportResolution, f.exportUnits,   f.scaleToOption,
                                   f.scaleToPercent,   f.scaleToMax,    f.scaleToMaxUnits,
                                   f.scaleToWidth,     f.scaleToHeight, f.scaleToUnits};
  const QVSize out = outputSizeForExportOptions(options, {in.width, in.height});
  return {out.width, out.height};
}
