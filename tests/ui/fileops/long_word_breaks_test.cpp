/*
 * Checks that breakLongWords() puts breaks only into words wider than the given width. Expected
 * texts are assembled from whole characters by brokenRun(). Taking the breaks out of a result must
 * also give back the input.
 */
#include "ui/fileops/long_word_breaks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QString>

namespace {

// `unit` repeated `count` times, with a break between each two.
QString brokenRun(const QString& unit, int count) {
  QString run = unit;
  for (int i = 1; i < count; ++i) run += QString(kWordBreak) + unit;
  return run;
}

TEST(LongWordBreaks, OnlyWordsWiderThanTheWidthBreakAndOnlyBetweenCharacters) {
  const QFontMetrics metrics(QApplication::font());
  const int width = metrics.horizontalAdvance(QString(20, u'n'));
  // Two code units shown as one character, so no break may fall between them.
  const QString accented = QString(u'e') + QChar(0x0301);
  const QString boldA = QString::fromUtf8("\xF0\x9D\x90\x80");
  struct Case {
    const char* name;
    QString text;
    QString shown;
  };
  // The long word followed by a space has a break after its last x too; a run that ends the text
  // has none there.
  const Case cases[] = {
      {"short words", "Copy \"a.jpg\" to b-c?", "Copy \"a.jpg\" to b-c?"},
      {"a long word amid short ones", "in " + QString(60, u'x') + " now",
       "in " + brokenRun("x", 60) + QString(kWordBreak) + " now"},
      {"a letter with its accent", "at " + accented.repeated(60),
       "at " + brokenRun(accented, 60)},
      {"a character of two code units", boldA.repeated(60), brokenRun(boldA, 60)},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = breakLongWords(c.text, metrics, width);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(QString(shown).remove(kWordBreak), c.text);
  }
}

}  // namespace
