#include "gui/CCalyraDlg.h"

namespace calyra {

CCalyraDlg::CCalyraDlg(SystemModel&, ProcessTable&, QWidget* parent) : QMainWindow(parent) {}

}  // namespace calyra
