// Placeholder until the progress window lands.
#include "frmProgressfrm.h"
namespace Ui { class TfrmProgress {}; }
TfrmProgress::TfrmProgress(QWidget* parent) : QWidget(parent) {}
TfrmProgress::~TfrmProgress() = default;
void TfrmProgress::showEvent(QShowEvent* e) { QWidget::showEvent(e); }
