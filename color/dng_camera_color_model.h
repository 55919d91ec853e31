#pragma once

// What the render asks of a DNG colour specification.
class DngColorSpecModel {
 public:
  virtual ~DngColorSpecModel() = default;
  // Camera RGB to linear RIMM RGB (rows RIMM red, green, blue; columns camera red, green,
  // blue) for the white of a camera-neutral colour. False when the camera colour data cannot
  // answer; m then holds the identity.
  virtual bool getCameraToRIMM(double m[3][3], double red, double green, double blue) const = 0;
};
