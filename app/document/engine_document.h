/*
 * Adapts an image document to the interface the engine works through, so engine code need not know
 * the document class. Most calls pass straight to the document; the longer answers are built in
 * the source file from its record.
 */
#pragma once

#include <memory>
#include <string>

#include "app/document/image_document.h"
#include "engine/processor_services.h"

// An image document as the engine reads it.
class EngineDocument : public ProcessorDocument {
 public:
  // The document must not be null, since the methods use it without a check.
  explicit EngineDocument(std::shared_ptr<QVImageDocument> document)
      : document_(std::move(document)) {}
  // May be null; the methods that read the record test it first.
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
  void setInfo(const _QVImageInfo& loaded) override { document_->setInfo(loaded); }
  std::string filePath() const override;
  std::shared_ptr<const FileBytes> takeRawFile() override { return document_->takeRawFile(); }
  double autoTCARedForDemosaicType(int32_t type) const override {
    return document_->autoTCARedForDemosaicType(type);
  }
  double autoTCABlueForDemosaicType(int32_t type) const override {
    return document_->autoTCABlueForDemosaicType(type);
  }
  // Both corrections are stored under the same demosaic type, matching how the two getters look
  // them up.
  void setAutoTCA(double red, double blue, int32_t type) override {
    document_->setAutoTCARed(red, type);
    document_->setAutoTCABlue(blue, type);
  }

  const std::shared_ptr<QVImageDocument>& document() const { return document_; }

 private:
  // Shared ownership keeps the document alive for as long as the engine holds this adapter.
  std::shared_ptr<QVImageDocument> document_;
};
