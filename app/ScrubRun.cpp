// Placeholder until the scrub run lands.
#include "Error.h"
#include "frmMainfrm.h"

void TfrmQVMain::Button1Click() { throw platform::Error("Scrubbing is not available in this build."); }
void TfrmQVMain::Vorlscrub(const std::string&, const std::string&, const std::string&, const std::string&, bool)
{
    throw platform::Error("Scrubbing is not available in this build.");
}
