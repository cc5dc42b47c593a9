// Placeholder until the gauge lands.
#include "Gauge.h"
namespace platform {
Gauge::Gauge(QWidget* parent) : QWidget(parent) {}
void Gauge::SetProgress(int v) { m_progress = v; }
void Gauge::SetMinValue(int v) { m_min = v; }
void Gauge::SetMaxValue(int v) { m_max = v; }
void Gauge::paintEvent(QPaintEvent*) {}
}
