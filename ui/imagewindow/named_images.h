#pragma once

#include <string_view>

#include <QIcon>
#include <QImage>
#include <QPalette>

class QWidget;

// The application's named images, drawn here rather than shipped as files.

// The thumbnails' badges; a null image for a name we do not have.
QImage namedImage(std::string_view name);

// What stands for a thumbnail that is missing, in the greys of `palette`.
QImage missingThumbnail(const QPalette& palette);

// The toolbar's tools, cursor tools and warnings, inked with the `ink` colour of the palette of
// `shownBy` whenever they are painted; a null icon for a name we do not have.
QIcon namedIcon(std::string_view name, const QWidget& shownBy, QPalette::ColorRole ink);
