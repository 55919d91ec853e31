#include "ui/imagewindow/info_bar.h"

#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include "tests/support/qt/drawn_text.h"

namespace {

using test_support::areaBeforeVisibleChildren;
using test_support::inkPixels;

struct Appearance {
  const char* name;
  QColor window;
  QColor text;
};

const Appearance kAppearances[] = {
    {"light", QColor(236, 236, 236), QColor(0, 0, 0)},
    {"dark", QColor(40, 40, 40), QColor(235, 235, 235)},
};

// A bar as the window has it: a count on the left, which a message hides, and a permanent
// text on the right, which stays.
struct Bar {
  explicit Bar(const Appearance& appearance) : view(nullptr) {
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, appearance.window);
    palette.setColor(QPalette::WindowText, appearance.text);
    view.setPalette(palette);
    view.addWidget(new QLabel(QString()));
    permanent = new QLabel(QStringLiteral("2 jobs"));
    view.addPermanentWidget(permanent);
    view.resize(640, 26);
    view.show();
  }
  QImage shot() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QVPreviewBottomInfoView view;
  QLabel* permanent = nullptr;
};

TEST(InfoBarTest, AMessageIsDrawnOverTheBandInTheTextColour) {
  for (const Appearance& appearance : kAppearances) {
    SCOPED_TRACE(appearance.name);
    Bar bar(appearance);
    const QImage plain = bar.shot();
    const QColor band = plain.pixelColor(1, plain.height() - 2);
    const QString notice = QStringLiteral("plain.dng: the file holds no colour matrix");
    bar.view.showMessage(notice);
    const QImage noticed = bar.shot();
    const QRect message = areaBeforeVisibleChildren(bar.view);
    EXPECT_EQ(inkPixels(plain, message, appearance.text, band), 0);
    EXPECT_GT(inkPixels(noticed, message, appearance.text, band), 60);
    // The permanent text is drawn as before, and the band under the message is the same grey.
    const QRect permanent = bar.permanent->geometry();
    EXPECT_EQ(noticed.copy(permanent), plain.copy(permanent));
    EXPECT_EQ(noticed.pixelColor(1, noticed.height() - 2), band);

    // A message cut short by the bar's width is read whole from its tip.
    EXPECT_EQ(bar.view.toolTip(), notice);

    bar.view.clearMessage();
    EXPECT_EQ(bar.shot(), plain);
    EXPECT_TRUE(bar.view.toolTip().isEmpty());
  }
}

TEST(InfoBarTest, ALongMessageEndsBeforeThePermanentText) {
  Bar bar(kAppearances[0]);
  const QImage plain = bar.shot();
  const QColor band = plain.pixelColor(1, plain.height() - 2);
  bar.view.showMessage(QString(400, QLatin1Char('W')));
  const QImage noticed = bar.shot();
  const QRect permanent = bar.permanent->geometry();
  const QRect gap(permanent.left() - 2, 0, 2, noticed.height());
  EXPECT_EQ(inkPixels(noticed, gap, kAppearances[0].text, band), 0);
  EXPECT_EQ(noticed.copy(permanent), plain.copy(permanent));
  EXPECT_GT(inkPixels(noticed, QRect(0, 0, permanent.left() / 2, noticed.height()),
                      kAppearances[0].text, band),
            60);
}

// The first and last columns of `area` that hold ink, read from the leading edge.
struct InkSpan {
  int first, last;
};
std::optional<InkSpan> inkColumns(const QImage& shot, const QRect& area, const QColor& ink,
                                  const QColor& paper) {
  std::optional<InkSpan> span;
  for (int x = area.left(); x <= area.right(); ++x) {
    if (inkPixels(shot, QRect(x, area.top(), 1, area.height()), ink, paper) == 0) continue;
    if (!span) span = InkSpan{x, x};
    span->last = x;
  }
  return span;
}

TEST(InfoBarTest, ACutMessageStandsAnEmApartAndTheTextsKeepTheBarsMargin) {
  const Appearance& light = kAppearances[0];
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction);
    Bar bar(light);
    bar.view.setLayoutDirection(direction);
    QApplication::processEvents();  // the texts take their places
    bar.view.showMessage(QString(400, QLatin1Char('W')));
    // Read from the leading edge whichever way the bar runs.
    const bool mirrored = direction == Qt::RightToLeft;
    const QImage shot = bar.shot().mirrored(mirrored, false);
    const QColor band = shot.pixelColor(shot.width() / 2, shot.height() - 2);
    QRect permanent = bar.permanent->geometry();
    if (mirrored) permanent.moveLeft(shot.width() - 1 - permanent.right());
    const auto message = inkColumns(shot, QRect(0, 0, permanent.left(), shot.height()),
                                    light.text, band);
    const auto texts = inkColumns(shot, QRect(permanent.left(), 0, shot.width() - permanent.left(),
                                              shot.height()),
                                  light.text, band);
    ASSERT_TRUE(message && texts);
    EXPECT_GE(texts->first - message->last - 1, QFontInfo(bar.view.font()).pixelSize());
    // At the far end the texts keep the margin the message keeps at its start. (Cut short right
    // to left, the message ends in its ellipsis at the leading edge, which says nothing of it.)
    if (!mirrored) {
      EXPECT_GE(shot.width() - 1 - texts->last, message->first);
    }
  }
}

}  // namespace
