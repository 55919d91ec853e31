#pragma once

#include <memory>

// An owned colour transform, for records that hold one without converting pixels; the class
// itself is in color/transform_plan.h.
class ColorTransform;
using ColorTransformHandle = std::unique_ptr<ColorTransform>;
