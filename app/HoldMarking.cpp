// Placeholder until hold marking lands.
#include "Error.h"
#include "frmMainfrm.h"

void TfrmQVMain::MarkHold(const std::string&) { throw platform::Error("Hold marking is not available in this build."); }
