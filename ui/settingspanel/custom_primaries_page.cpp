/*
 * Lets the user type colour values and see the chromaticity pairs as points in a plane. Typing in
 * a field goes into the controller's controls and sends an action, while bindings carry a changed
 * control's name back to the field and to the drawing. Fields and view do not talk to each other:
 * the panel's controls are the state they share, and the order of kCustomProfileFields ties
 * titles, values and points together.
 */
#include "ui/settingspanel/custom_primaries_page.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settingspanel/control_text.h"
#include "app/settingspanel/profile_custom_primaries.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/typed_value_field.h"

namespace {

// Indexed in step with kCustomProfileFields, so a reordered or longer field list needs the same
// change here.
constexpr const char* kFieldTitles[] = {"Red x",   "Red y",   "Green x", "Green y", "Blue x",
                                        "Blue y",  "White x", "White y", "Gamma"};
constexpr size_t kWhiteX = 6;
constexpr size_t kPrimaryCount = 3;
// The xy plane drawn: x to 0.8, y to 0.9, as the spectral colours reach.
constexpr double kPlaneWidth = 0.8;
constexpr double kPlaneHeight = 0.9;

// A field bound to its custom-primaries value.
class PrimaryField : public QLineEdit {
 public:
  PrimaryField(QVSettingsController& controller, const char* field, QWidget* parent)
      : QLineEdit(parent),
        controller_(controller),
        field_(field),
        binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
    setObjectName(field);
    follow(field_);
    // The field's name is at once the control's key and the object name. textEdited fires for
    // typing but not for setText, so a value shown in code is not sent back as an edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
      controller_.controls().setText(field_, text.toStdString());
      controller_.sendAction(kCustomProfileAction, ControlSender::field());
    });
    commitTypedValueWhenFinished(*this, controller_);
  }

 private:
  void follow(const std::string& control) {
    if (control != field_) return;
    showPanelText(*this, QString::fromStdString(controller_.controls().pair(field_).text));
  }

  QVSettingsController& controller_;
  std::string field_;
  ControlBinding binding_;
};

}  // namespace

CustomPrimariesPage::CustomPrimariesPage(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  for (size_t i = 0; i < kCustomProfileFields.size(); ++i)
    form->addRow(kFieldTitles[i], new PrimaryField(controller, kCustomProfileFields[i], this));
  layout->addLayout(form);
  auto* view = new ChromaticityView(controller, this);
  view->setObjectName("cieView");
  layout->addWidget(view, 1);
  auto* done = new QPushButton("Done", this);
  done->setObjectName("customProfileDoneButton");
  // The button changes nothing here itself; it hands the toggle action to the controller.
  connect(done, &QPushButton::clicked, this,
          [this] { controller_.sendAction("doCustomProfileToggle", ControlSender::control()); });
  layout->addWidget(done);
}

ChromaticityView::ChromaticityView(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      binding_(controller.controls(), [this](const std::string& control) {
        for (const char* field : kCustomProfileFields) {
          if (control == field) update();
        }
      }) {}

void ChromaticityView::paintEvent(QPaintEvent*) {
  const PanelControls& controls = controller_.controls();
  const auto value = [&controls](size_t i) {
    return textDecimalValue(controls.pair(kCustomProfileFields[i]).text);
  };
  const QRectF frame = QRectF(rect()).adjusted(8, 8, -8, -8);
  // Maps xy to pixels, with y growing upwards. In a 220 by 220 widget the frame runs from 8 to
  // 212, so x 0.4 lands at 8 + 0.5 * 204 = 110.
  const auto at = [&frame](double x, double y) {
    return QPointF(frame.left() + x / kPlaneWidth * frame.width(),
                   frame.bottom() - y / kPlaneHeight * frame.height());
  };
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(frame);
  QPolygonF triangle;
  // Values lie as x, y pairs: primary 1 takes fields 2 and 3, the green ones.
  for (size_t primary = 0; primary < kPrimaryCount; ++primary)
    triangle << at(value(2 * primary), value(2 * primary + 1));
  painter.setPen(QPen(palette().text().color(), 1.5));
  // No brush is set yet, so the triangle is drawn as an outline; the corner fills come after it.
  painter.drawPolygon(triangle);
  const QColor corners[kPrimaryCount] = {Qt::red, Qt::green, Qt::blue};
  for (size_t primary = 0; primary < kPrimaryCount; ++primary) {
    painter.setBrush(corners[primary]);
    painter.drawEllipse(triangle[static_cast<int>(primary)], 4, 4);
  }
  painter.setBrush(Qt::white);
  painter.drawEllipse(at(value(kWhiteX), value(kWhiteX + 1)), 4, 4);
}
