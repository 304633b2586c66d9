#pragma once
// A column's list of display names by cell value, written "#code;name|#code;name|...": a cell that
// holds a code shows the name, and keeps the code as its text.
#include <QList>
#include <QPair>
#include <QString>

namespace mvx {

class ComboList {
public:
    ComboList() = default;
    explicit ComboList(const QString& list);

    bool isEmpty() const { return entries_.isEmpty(); }
    const QString& text() const { return text_; }
    // The name shown for a cell text: the entry's name when the text is one of the codes, else the
    // text itself.
    QString display(const QString& cellText) const;
    const QList<QPair<QString, QString>>& entries() const { return entries_; }

private:
    QString text_;
    QList<QPair<QString, QString>> entries_;  // code, name
};

} // namespace mvx
