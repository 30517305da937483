#pragma once

#include <string>

namespace calyra {

// Classifies the running operating system. Kinds: 0 Windows XP, 1 Windows Vista, 2 a server
// edition, 3 Windows 7; anything else keeps -1, so it is never taken for a server edition.
class COSInfo {
 public:
  static constexpr int kUnknown = -1;
  static constexpr int kServerEdition = 2;

  COSInfo();
  virtual ~COSInfo() = default;
  virtual int kind() const { return osKind; }
  virtual const std::string& description() const { return text; }
  virtual void setDescription(const std::string& value) { text = value; }
  // Implemented once per operating system.
  virtual void detect();

 private:
  int osKind = kUnknown;
  std::string text;
};

}  // namespace calyra
