// Looks into the file dialog a command shows: which provider its list and its name completer use.
#pragma once

#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "gui/FileDialogs.h"

namespace calyra::test {

struct ShownFileDialog {
  bool opened = false;
  // The list and the completer take icons and types from names only.
  bool listsByName = false;
  bool completesByName = false;
};

inline bool ByName(const QAbstractFileIconProvider* provider) {
  return dynamic_cast<const NameOnlyIconProvider*>(provider) != nullptr;
}

// Runs `open`, which shows a modal file dialog, and cancels the dialog once it shows.
inline ShownFileDialog ProbeFileDialog(const std::function<void()>& open) {
  constexpr int kPollMs = 10;
  constexpr int kGiveUpPolls = 500;
  ShownFileDialog shown;
  QTimer poll;
  poll.setInterval(kPollMs);
  int polls = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
      if (++polls < kGiveUpPolls) return;
      if (modal) modal->close();
      poll.stop();
      return;
    }
    poll.stop();
    shown.opened = true;
    shown.listsByName = ByName(dialog->iconProvider());
    const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const auto* model = name && name->completer()
                            ? qobject_cast<const QFileSystemModel*>(name->completer()->model())
                            : nullptr;
    shown.completesByName = model && ByName(model->iconProvider());
    dialog->reject();
  });
  poll.start();
  open();
  return shown;
}

}  // namespace calyra::test
