// Placeholder until the order form lands.
#include "frmScrubberOrderfrm.h"
TfrmScrubberOrder::TfrmScrubberOrder(platform::PrintService& p, QWidget* parent) : QWidget(parent), m_printing(p) {}
TfrmScrubberOrder::~TfrmScrubberOrder() = default;
