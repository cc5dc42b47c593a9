#pragma once
// A gauge like the platform's: a bordered bar filled from the left, black on white, with the
// percentage done in its middle. Unlike QProgressBar it shows 0% at a maximum of 0.
#include <QWidget>

namespace platform {

class Gauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Progress READ Progress WRITE SetProgress)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
public:
    explicit Gauge(QWidget* parent = nullptr);

    int Progress() const { return m_progress; }
    void SetProgress(int value);   // held within MinValue..MaxValue
    int MinValue() const { return m_min; }
    void SetMinValue(int value);
    int MaxValue() const { return m_max; }
    // Raises "Value must be between 0 and 2147483647" below the minimum; lowers the position
    // when it stands above the new maximum.
    void SetMaxValue(int value);
    void AddProgress(int delta) { SetProgress(m_progress + delta); }
    // Position*100/maximum with the fraction dropped; 0 when the maximum is 0.
    int PercentDone() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_progress = 0;
    int m_min = 0;
    int m_max = 100;
};

}  // namespace platform
