// Prompts as message boxes on Qt's offscreen platform: the button a prompt titles Cancel answers
// Escape and the window's close, as a lone button does for an alert, without moving any button.
#include "ui/app/qt_prompt.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/support/qt/on_screen.h"
#include "ui/fileops/long_word_breaks.h"

namespace {

constexpr int kPollMilliseconds = 10;

// Runs `answer` on the message box once it is shown; a box still open after it ends unanswered,
// so a prompt that ignores the answer fails instead of waiting forever.
void answerWhenShown(const std::function<void(QMessageBox&)>& answer) {
  auto* poll = new QTimer;
  poll->setInterval(kPollMilliseconds);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    answer(*box);
    if (box->isVisible()) box->done(QDialog::Rejected);
  });
  poll->start();
}

struct Prompt {
  const char* name;
  std::vector<std::string> buttons;
  size_t returnButton;
  int cancel;
};

const Prompt kPrompts[] = {
    {"unsaved changes", {"Save", "Don't Save", "Cancel"}, 0, 2},
    {"delete", {"Delete", "Cancel"}, 0, 1},
    {"cancel by Return", {"Overwrite Original", "Cancel"}, 1, 1},
    {"alert", {"OK"}, 0, 0},
};

struct Leaving {
  const char* name;
  std::function<void(QMessageBox&)> act;
};

const Leaving kLeavings[] = {
    {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
    {"window's close", [](QMessageBox& box) { box.windowHandle()->close(); }},
};

TEST(QtPromptTest, EscapeAndTheWindowsCloseChooseThePromptsCancel) {
  QtPromptPort port;
  for (const Prompt& prompt : kPrompts) {
    for (const Leaving& leaving : kLeavings) {
      SCOPED_TRACE(std::string(prompt.name) + ", " + leaving.name);
      PromptAlert alert{PromptAlert::Style::Warning, prompt.name, "", prompt.buttons};
      alert.returnButton = prompt.returnButton;
      std::vector<std::string> shown;
      answerWhenShown([&](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) shown.push_back(button->text().toStdString());
        leaving.act(box);
      });
      EXPECT_EQ(port.ask(alert), prompt.cancel);
      EXPECT_EQ(shown, prompt.buttons);
    }
  }
}

// A name as long as a file system takes, without a space, in the title and twice in the message
// is broken at the alert's edge: the alert keeps its buttons and the name's both ends on the
// screen, and shows the name whole.
TEST(QtPromptTest, ALongNameWrapsInsideTheScreen) {
  const std::string name = "DSC_0042_" + std::string(237, 'q') + ".jpg";
  const std::string quoted = "\"" + name + "\"";
  const PromptAlert alert{PromptAlert::Style::Critical, "Could not duplicate " + quoted,
                          "Duplicating " + quoted + " as " + quoted + " failed.",
                          {"OK", "Cancel"}};
  QtPromptPort port;
  answerWhenShown([&alert](QMessageBox& box) {
    test_support::expectAllInSight(box);
    EXPECT_EQ(box.text().remove(kWordBreak).toStdString(), alert.title);
    EXPECT_EQ(box.informativeText().remove(kWordBreak).toStdString(), alert.message);
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  EXPECT_EQ(port.ask(alert), 1);
}

// A file's name is shown as it is, in the title as in the message: never read as markup.
TEST(QtPromptTest, NamesThatLookLikeMarkupShowAsText) {
  const PromptAlert alert{PromptAlert::Style::Warning, "Could not copy \"<b>x</b>.jpg\"",
                          "The image \"<i>y</i>.jpg\" is locked.", {"OK"}};
  QtPromptPort port;
  answerWhenShown([](QMessageBox& box) {
    for (const QLabel* label : box.findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  EXPECT_EQ(port.ask(alert), 0);
}

}  // namespace
