#include "ui/fileops/long_word_breaks.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>

namespace {

// `word` with a break between each two of its characters as the reader sees them (an accent
// stays on its letter).
QString breakEverywhere(const QString& word) {
  QString broken;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
  qsizetype start = 0;
  for (qsizetype end = characters.toNextBoundary(); end > start;
       start = end, end = characters.toNextBoundary()) {
    if (start > 0) broken += kWordBreak;
    broken += QStringView(word).sliced(start, end - start);
  }
  return broken;
}

}  // namespace

QString breakLongWords(const QString& text, const QFontMetrics& metrics, int width) {
  QString broken;
  QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  for (qsizetype end = lines.toNextBoundary(); end > start;
       start = end, end = lines.toNextBoundary()) {
    const QString word = text.sliced(start, end - start);
    broken += metrics.horizontalAdvance(word) > width ? breakEverywhere(word) : word;
  }
  return broken;
}
