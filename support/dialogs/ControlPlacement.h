#pragma once
// The fixed windows build their controls the way their layouts give them: a control of a type, on
// its parent, under its layout name, at its rectangle.
#include <QLatin1String>
#include <QPushButton>
#include <QRect>
#include <QWidget>
#include <initializer_list>
#include <utility>

namespace mvx {

// Arguments such as a caption, a text or a model come ahead of the parent, as Qt's constructors take them.
template <typename Control, typename... Args>
Control* placeControl(QWidget* parent, const char* name, const QRect& place, Args&&... args)
{
    auto* control = new Control(std::forward<Args>(args)..., parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(place);
    return control;
}

// Buttons that are never the window's default, not even while they have the focus.
inline void neverDefault(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* b : buttons) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

} // namespace mvx
