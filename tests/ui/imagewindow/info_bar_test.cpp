#include "ui/imagewindow/info_bar.h"

#include <gtest/gtest.h>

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

}  // namespace
