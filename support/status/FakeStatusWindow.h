#pragma once
// A status window without widgets, for unit tests of the steps that report through one: it keeps what
// was set and every call in order.
#include "support/status/StatusWindow.h"

#include <QStringList>

namespace mvx {

class FakeStatusProgressBar final : public StatusProgressBar {
public:
    int Min() const override { return min_; }
    int Max() const override { return max_; }
    int Value() const override { return value_; }
    void setMin(int min) override { min_ = min; }
    void setMax(int max) override { max_ = max; }
    void setValue(int value) override
    {
        if (value >= min_ && value <= max_) {
            value_ = value;
            values.append(value);
        }
    }
    QList<int> values;  // every value taken, in order

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

class FakeStatusWindow final : public StatusWindow {
public:
    void setStatus(const QString& strStatus) override
    {
        text = strStatus;
        calls.append(QStringLiteral("setStatus:") + strStatus);
    }
    void displayStatus(qint16 nAnimation) override
    {
        visible = true;
        calls.append(QStringLiteral("displayStatus:") + QString::number(nAnimation));
    }
    void hideStatus() override
    {
        visible = false;
        calls.append(QStringLiteral("hideStatus"));
    }
    StatusProgressBar& progressBar() override { return bar; }

    QString text;
    bool visible = false;
    QStringList calls;
    FakeStatusProgressBar bar;
};

} // namespace mvx
