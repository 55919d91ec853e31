#pragma once

#include <memory>

#include <QImage>

#include "app/base/display_transform.h"

// A QImage over a converted frame's pixels, without a copy; the image keeps the frame alive.
QImage wrapDisplayImage(const std::shared_ptr<const DisplayImage>& image);
