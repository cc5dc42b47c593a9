// Placeholder until the extract builder lands.
#include "Error.h"
#include "Paths.h"
#include "frmMainfrm.h"

void TfrmQVMain::BuildExtract(platform::TextFile&, bool) { throw platform::Error("The extract is not available in this build."); }
