#pragma once
// Keys that a dialog takes and does nothing with, so that they neither choose nor cancel.
#include <QKeyEvent>
#include <algorithm>
#include <initializer_list>

namespace mvx {

// True, with the event taken, when its key is one of the keys; false leaves the event alone.
inline bool ignoreKeys(QKeyEvent* event, std::initializer_list<int> keys)
{
    if (std::find(keys.begin(), keys.end(), event->key()) == keys.end())
        return false;
    event->accept();
    return true;
}

} // namespace mvx
