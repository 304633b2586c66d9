#pragma once
// The nine 16 x 16 pictures of the subscriber types, by code: 0 a mail user, 1 Exchange, 2 Internet,
// 5 AMIS, 7 Bridge, 8 VPIM; 3, 4 and 6 are types the grids never list and get a plain picture.
#include <QIcon>
#include <QList>

namespace mvx {

inline constexpr int kSubscriberTypeImageCount = 9;

// Drawn at run time (needs the GUI application).
QList<QIcon> subscriberTypeImages();

} // namespace mvx
