/*
 * Holds the one process-wide status display that listings borrow.
 */
#include "server/qel/ListingStatus.h"

namespace mvx {

namespace {
std::shared_ptr<ListingStatus>& statusSlot()
{
    static std::shared_ptr<ListingStatus> status;
    return status;
}
} // namespace

void setListingStatus(std::shared_ptr<ListingStatus> status)
{
    statusSlot() = std::move(status);
}

ListingStatus* listingStatus()
{
    // Borrowed: valid only while the slot or another owner keeps the object.
    return statusSlot().get();
}

} // namespace mvx
