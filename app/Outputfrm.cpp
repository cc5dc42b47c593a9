// Placeholder until the output window lands.
#include "Outputfrm.h"
#include <QCloseEvent>
namespace Ui { class TfrmOutput {}; }
TfrmOutput::TfrmOutput(platform::Dialogs& d, platform::PrintService& p, QWidget* parent) : QMainWindow(parent), m_dialogs(d), m_printing(p) {}
TfrmOutput::~TfrmOutput() = default;
void TfrmOutput::showEvent(QShowEvent* e) { QMainWindow::showEvent(e); }
void TfrmOutput::closeEvent(QCloseEvent* e) { QMainWindow::closeEvent(e); }
