#pragma once
// What a listing shows while it runs: the status window with its text, animation and the hourglass.
// The windows put the status window in place; without one nothing is shown.
#include <QString>
#include <memory>

namespace mvx {

class ListingStatus {
public:
    virtual ~ListingStatus() = default;
    // Sets the text, shows the window with that animation kind (0 none, 1 and 2 the clips, 3 the
    // progress bar) and gives it the hourglass pointer.
    virtual void begin(const QString& text, int animationKind) = 0;
    // Gives the window its default pointer and hides it.
    virtual void end() = 0;
};

// The status in force for the listings; nullptr shows nothing.
void setListingStatus(std::shared_ptr<ListingStatus> status);
ListingStatus* listingStatus();

} // namespace mvx
