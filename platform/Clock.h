#pragma once
// Today's date, replaceable in tests so the run date of an extract can be fixed.
#include <QDate>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate Today() const = 0;
};

class SystemClock : public Clock {
public:
    QDate Today() const override { return QDate::currentDate(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDate date) : m_date(date) {}
    QDate Today() const override { return m_date; }
    void Set(QDate date) { m_date = date; }

private:
    QDate m_date;
};

}  // namespace platform
