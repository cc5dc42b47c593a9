// Placeholder until start-up lands.
#include "frmMainfrm.h"
#include <QApplication>
#include <QCloseEvent>

void TfrmQVMain::FormShow() {}
void TfrmQVMain::Button2Click() { QApplication::quit(); }
void TfrmQVMain::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
void TfrmQVMain::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
