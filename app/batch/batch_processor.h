#pragma once

#include <memory>

#include "engine/processor_services.h"
#include "export/job_image_processor.h"

class QVImageProcessor;

// The job queue's processor: the engine's batch-mode image processor behind the narrow
// interface job processing uses. Null when the engine's processor cannot be made.
std::shared_ptr<JobImageProcessor> makeBatchImageProcessor(
    std::shared_ptr<ProcessorServices> services);
