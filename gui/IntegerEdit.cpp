// Number fields checked against their range when their dialog saves.
#include "gui/IntegerEdit.h"

#include <algorithm>

#include "gui/GuiText.h"
#include "platform/Prompt.h"

namespace calyra {

IntegerEdit::IntegerEdit(int maxChars, int minimum, int maximum, QWidget* parent)
    : QLineEdit(parent), maxChars_(maxChars), minimum_(minimum), maximum_(maximum) {
  setMaxLength(maxChars_);
  // Refitting after every change lets the limit only shrink back toward maxChars_. For example,
  // with maxChars_ 4, SetValue(123456) sets the limit to 6; deleting one digit drops it to 5, so
  // the text can never grow again.
  connect(this, &QLineEdit::textChanged, this, &IntegerEdit::FitLimitToText);
}

void IntegerEdit::SetValue(int value) {
  const QString text = QString::number(value);
  setMaxLength(std::max(maxChars_, static_cast<int>(text.size())));
  setText(text);
}

// toInt gives 0 for text that is not a number, so this value is meaningful only after Check
// passes.
int IntegerEdit::Value() const { return text().trimmed().toInt(); }

QString IntegerEdit::Check() const {
  // Text longer than maxChars_ can only come from SetValue. It fails here, before the range is
  // checked.
  if (text().size() > maxChars_) {
    return QStringLiteral("Enter no more than %1 characters.").arg(maxChars_);
  }
  bool isNumber = false;
  // Spaces around the number are ignored. Empty text, or digits outside the int range, set
  // isNumber to false.
  const int value = text().trimmed().toInt(&isNumber);
  if (!isNumber || value < minimum_ || value > maximum_) {
    return QStringLiteral("Enter an integer between %1 and %2.").arg(minimum_).arg(maximum_);
  }
  return {};
}

void IntegerEdit::FitLimitToText() {
  setMaxLength(std::max(maxChars_, static_cast<int>(text().size())));
}

// The fields are checked in the order listed, and checking stops at the first field that fails.
bool ValidateIntegerEdits(std::initializer_list<IntegerEdit*> edits, Prompt& prompt) {
  for (IntegerEdit* edit : edits) {
    const QString message = edit->Check();
    if (message.isEmpty()) continue;
    prompt.ShowError(ToStdString(message));
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  return true;
}

}  // namespace calyra
