// A number field with a character limit and an integer range, and checking several in order.
#pragma once

#include <QLineEdit>
#include <initializer_list>

namespace calyra {

class Prompt;

// A number field with a character limit and an integer range, checked when its dialog saves.
class IntegerEdit final : public QLineEdit {
  Q_OBJECT

 public:
  IntegerEdit(int maxChars, int minimum, int maximum, QWidget* parent = nullptr);

  // Shows the value in full even when it is longer than the limit, so a stored value is never
  // silently cut to a different number; typing cannot make it longer.
  void SetValue(int value);
  // The value of a text that passes Check.
  int Value() const;
  // Empty when the text is acceptable, else the message that says why not.
  QString Check() const;

 private:
  void FitLimitToText();

  int maxChars_;
  int minimum_;
  int maximum_;
};

// Checks the fields in order. The first one that fails shows its message, takes the focus with its
// text selected, and the result is false.
bool ValidateIntegerEdits(std::initializer_list<IntegerEdit*> edits, Prompt& prompt);

}  // namespace calyra
