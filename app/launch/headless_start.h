#pragma once

#include <memory>

#include "app/launch/app_services.h"

// The application's start without a window: the support folder and preference defaults, the
// XMP toolkit, the global profiles from the preferences, and the export services installed
// for the job queue. Null (with the reason on standard error) when the XMP toolkit does not
// start.
std::shared_ptr<QVAppExportServices> startHeadlessApplication();

// Ends what the start began that outlives the jobs: the XMP toolkit.
void stopHeadlessApplication();
