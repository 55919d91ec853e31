/*
 * Expands the one stage list twice, to fill each parameter row and to ask whether it runs.
 */
#include "engine/develop_stages.h"

#include "engine/processing_parameters.h"

void setDevelopStages(ProcessingParameters& parameters, const QVSettings& settings) {
#define QV_STAGE_FROM_SETTINGS(type, name, initial) parameters.name = type::from_settings(settings);
  QV_DEVELOP_STAGES(QV_STAGE_FROM_SETTINGS)
#undef QV_STAGE_FROM_SETTINGS
}

bool developStagesRun(const ProcessingParameters& parameters) {
// Each entry ends in ||, which the false after the list closes.
#define QV_STAGE_RUNS(type, name, initial) parameters.name.runs() ||
  return QV_DEVELOP_STAGES(QV_STAGE_RUNS) false;
#undef QV_STAGE_RUNS
}
