/*
 * Records the calls a document window receives so that tests can inspect them afterwards.
 * Documents and edited marks are appended in call order, repeats included, while strip redraws are
 * just counted. The order between different lists is not kept. The shared pointers keep recorded
 * documents alive.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/document/image_document.h"

namespace test_support {

// A document window that writes down what it is asked.
class RecordingDocumentWindow : public DocumentWindow {
 public:
  void addImageDocument(const std::shared_ptr<QVImageDocument>& document) override {
    added.push_back(document);
  }
  void selectImageDocument(const std::shared_ptr<QVImageDocument>& document) override {
    selected.push_back(document);
  }
  void setDocumentEdited(bool edited) override { editedMarks.push_back(edited); }
  void updateThumbListView() override { ++stripRedraws; }
  void documentFileMoved(const std::shared_ptr<QVImageDocument>& document) override {
    moved.push_back(document);
  }

  std::vector<std::shared_ptr<QVImageDocument>> added;
  std::vector<std::shared_ptr<QVImageDocument>> selected;
  std::vector<bool> editedMarks;
  std::vector<std::shared_ptr<QVImageDocument>> moved;
  int stripRedraws = 0;
};

}  // namespace test_support
