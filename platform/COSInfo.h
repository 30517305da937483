// Which operating system runs the program, as a kind number and a description.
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
  virtual int kind() const { return osKind_; }
  virtual const std::string& Description() const { return text_; }
  virtual void SetDescription(const std::string& value) { text_ = value; }
  // Implemented once per operating system.
  virtual void detect();

 private:
  int osKind_ = kUnknown;
  std::string text_;
};

}  // namespace calyra
