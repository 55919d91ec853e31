#pragma once

#include <string_view>

#include <QImage>

// The application's named images (the toolbar's tools, cursor tools and warnings, the
// missing-thumbnail placeholder, the thumbnails' badges), drawn here rather than shipped as
// files. A null image for a name we do not have.
QImage namedImage(std::string_view name);
