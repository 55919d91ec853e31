#pragma once

#include "app/base/prompt_port.h"

class QWidget;

// Prompts as modal message boxes over `parent` (may be null).
class QtPromptPort : public PromptPort {
 public:
  explicit QtPromptPort(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  int ask(const PromptAlert& alert) override;

 private:
  QWidget* parent_;
};
