#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"

class QVGlobalProfiles;
class QVProfilesList;

// The application's own colour spaces the working-profile popup offers.
enum class StandardColorSpace { SRGB, AdobeRGB, ProPhotoRGB, DisplayP3, Rec2020 };

// The colour profiles the settings panel lists and loads: the catalogue's names by family, a
// profile by name, and the application's colour spaces (borrowed; null when they could not be
// loaded, the application having said so).
class PanelProfiles {
 public:
  virtual ~PanelProfiles() = default;
  virtual std::vector<std::string> inputProfileNames() const = 0;
  virtual std::vector<std::string> ownOutputProfileNames() const = 0;
  virtual std::vector<std::string> displayProfileNames() const = 0;
  virtual IccProfileHandle loadInputProfile(const std::string& name) = 0;
  virtual IccProfileHandle loadWorkingProfile(const std::string& name) = 0;
  virtual const IccProfile* standardProfile(StandardColorSpace space) = 0;
  virtual IccProfileHandle globalOutputProfile() = 0;
};

// The application's catalogue and colour spaces behind the panel's port.
class AppPanelProfiles : public PanelProfiles {
 public:
  AppPanelProfiles(QVProfilesList& list, std::shared_ptr<QVGlobalProfiles> profiles)
      : list_(list), profiles_(std::move(profiles)) {}
  std::vector<std::string> inputProfileNames() const override;
  std::vector<std::string> ownOutputProfileNames() const override;
  std::vector<std::string> displayProfileNames() const override;
  IccProfileHandle loadInputProfile(const std::string& name) override;
  IccProfileHandle loadWorkingProfile(const std::string& name) override;
  const IccProfile* standardProfile(StandardColorSpace space) override;
  IccProfileHandle globalOutputProfile() override;

 private:
  QVProfilesList& list_;
  std::shared_ptr<QVGlobalProfiles> profiles_;
};
