#pragma once

#include <QString>

class QFontMetrics;

// The invisible break a word-wrapped label may end a line at: a text with it reads the same.
inline constexpr char16_t kWordBreak = u'\u200B';

// `text` with a break between each two characters of every word wider than `width` (a file
// name without spaces, mostly), so that a word-wrapped label ends its lines at its edge rather
// than running the word off it, and keeps the word's both ends in sight.
QString breakLongWords(const QString& text, const QFontMetrics& metrics, int width);
