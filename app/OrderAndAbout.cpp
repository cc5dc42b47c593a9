// Placeholder until the order form and about box land.
#include "Error.h"
#include "frmMainfrm.h"

void TfrmQVMain::Button3Click() { throw platform::Error("Ordering is not available in this build."); }
void TfrmQVMain::Button4Click() {}
