// The About box's layout: picture, product, version, platform and release date.
#include "gui/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/GuiText.h"

namespace calyra {

namespace {

// Copies the label's current font and changes only its weight, so the size and family stay those
// of a plain label.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setWeight(QFont::Bold);
  label->setFont(font);
  return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CAboutDlg"));
  setWindowTitle(QStringLiteral("About %1").arg(kApplicationName));
  // Every label and the button box get the dialog as their parent, so Qt deletes them with it.
  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap(QStringLiteral(":/calyra/calyra.png")));
  picture->setAlignment(Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->addWidget(BoldLabel(QStringLiteral("%1  %2").arg(kProductName, kVersion), this));
  // This is a copy of kPlatformName: replace changes the copy in place and leaves the constant as
  // it was.
  QString platform = kPlatformName;
  texts->addWidget(new QLabel(platform.replace(QString::fromUtf8("\u2122"), "(TM)"), this));
  texts->addWidget(new QLabel(QStringLiteral("(%1)").arg(kReleaseDate), this));
  texts->addSpacing(8);
  texts->addWidget(new QLabel(
      QStringLiteral("Power-and-thermal stress and monitoring for multi-socket servers."), this));
  texts->addWidget(BoldLabel(QStringLiteral("Use with care: stress tests run the machine at its "
                                            "power and thermal limits."),
                             this));
  texts->addWidget(
      new QLabel(QStringLiteral("Linux edition, built with Qt %1.").arg(qVersion()), this));

  auto* row = new QHBoxLayout;
  row->addWidget(picture);
  row->addSpacing(12);
  // Stretch 1 gives the text column any spare width beside the picture.
  row->addLayout(texts, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace calyra
