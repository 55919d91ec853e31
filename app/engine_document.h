#pragma once

#include <memory>
#include <string>

#include "app/image_document.h"
#include "engine/processor_services.h"

// An image document as the engine reads it.
class EngineDocument : public ProcessorDocument {
 public:
  explicit EngineDocument(std::shared_ptr<QVImageDocument> document)
      : document_(std::move(document)) {}
  const _QVImageInfo* info() const override { return document_->info(); }
  // The key of the camera's white-balance presets: the full model with its serial number.
  std::string cameraID() const override;
  bool isDNG() const override;
  std::shared_ptr<DngColorSpecModel> dngColorSpec() override;
  std::shared_ptr<DngCameraProfileModel> dngCameraProfile() override;
  std::string dngUniqueCameraModel() const override;
  std::string fullMake() const override;
  void clearCancelLoading() override { document_->clearCancelLoading(); }
  void cancelLoading() override { document_->cancelLoading(); }
  std::string filePath() const override;

  const std::shared_ptr<QVImageDocument>& document() const { return document_; }

 private:
  std::shared_ptr<QVImageDocument> document_;
};
