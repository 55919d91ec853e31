#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include <QString>

#include "ui/imagewindow/export_option_values.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QStackedWidget;
class QWidget;

// The export options' controls, made once for a window, and the one binding between them and
// ExportOptionValues. The window lays the controls out and turns each edit into its model's
// change; it never looks a control up by name.
class ExportOptionControls {
 public:
  using Items = std::vector<std::pair<QString, int>>;
  // The controls of every option but those `without` on `owner`, with `formats` in the format
  // popup. The colour-space popup starts empty: the window lists its profiles.
  ExportOptionControls(QWidget* owner, const Items& formats,
                       std::initializer_list<ExportOption> without = {});

  // Shows the values without reporting edits.
  void load(const ExportOptionValues& values, const ExportOptionLimits& limits);
  // With the limits given last.
  void load(const ExportOptionValues& values) { load(values, limits_); }
  // The values the controls show; options not offered keep their defaults.
  ExportOptionValues store() const;

  // The control of an option; null when the window does not offer it.
  QWidget* control(ExportOption option) const { return controls_[size_t(option)]; }
  // The offered controls of `options` in a row, then a stretch.
  QHBoxLayout* row(std::initializer_list<ExportOption> options) const;
  // The tag field, widening, and its XMP box.
  QHBoxLayout* tagsRow() const;
  QComboBox* colorSpacePopup() const;
  QLineEdit* tagNamesField() const;
  // The format options pages (none, quality, TIFF, PNG) and the size pages by scale option.
  QStackedWidget* formatPages() const { return formatPages_; }
  QStackedWidget* scalePages() const { return scalePages_; }
  QHBoxLayout* qualityRow() const { return qualityRow_; }

  // A user's edit of one option: a popup chosen, a box clicked, a field typed into, the slider
  // moved. Never while loading.
  std::function<void(ExportOption)> edited;
  // A field was left.
  std::function<void(ExportOption)> finished;

 private:
  QComboBox* popup(ExportOption option, const char* name, const Items& items);
  QLineEdit* number(ExportOption option, const char* name);
  void checkbox(ExportOption option, const char* name, const QString& title);
  void field(ExportOption option, const char* name);
  bool offers(ExportOption option) const { return control(option) != nullptr; }
  void report(ExportOption option) const;
  template <typename Control>
  Control* as(ExportOption option) const;

  QWidget* owner_;
  std::array<bool, kExportOptionCount> offered_{};
  std::array<QWidget*, kExportOptionCount> controls_{};
  QStackedWidget* formatPages_ = nullptr;
  QStackedWidget* scalePages_ = nullptr;
  QHBoxLayout* qualityRow_ = nullptr;
  QLabel* qualityText_ = nullptr;
  ExportOptionLimits limits_;
  bool loading_ = false;
};
