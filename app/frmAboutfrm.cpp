// Placeholder until the about box lands.
#include "frmAboutfrm.h"
namespace Ui { class TfrmAbout {}; }
TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {}
TfrmAbout::~TfrmAbout() = default;
