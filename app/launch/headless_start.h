#pragma once

#include <memory>

#include "app/launch/app_services.h"

// When the XMP toolkit starts: with the application, whose start then fails with it, or when a
// file is first read or written with XMP (a run that reads none then never loads exempi).
enum class XmpToolkitStart { WithApplication, OnFirstUse };

// The application's start without a window: the support folder and preference defaults, the
// XMP toolkit, the global profiles from the preferences, and the export services installed
// for the job queue. Null (with the reason on standard error) when the XMP toolkit does not
// start with the application.
std::shared_ptr<QVAppExportServices> startHeadlessApplication(
    XmpToolkitStart xmp = XmpToolkitStart::WithApplication);

// Ends what the start began that outlives the jobs: the XMP toolkit.
void stopHeadlessApplication();
