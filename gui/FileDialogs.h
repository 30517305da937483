// Qt's own file dialogs as the program shows them: they list and complete names without opening
// the files behind them.
#pragma once

#include <QFileIconProvider>

class QFileDialog;

namespace calyra {

// Icons and type texts from a file's name, never from its contents. Qt's own provider reads the
// first bytes of a regular file whose name says nothing, and a file under /proc such as
// /proc/kmsg blocks that read until the kernel has news, freezing the dialog while a user types.
class NameOnlyIconProvider final : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

// Gives `dialog`, its list and its name completer, the name-only provider.
void ListWithoutOpening(QFileDialog& dialog);

}  // namespace calyra
