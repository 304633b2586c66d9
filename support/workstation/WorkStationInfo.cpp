/*
 * Keeps a copy of the computer and user details that a source reports, and holds the shared
 * instance. Without a source of the NT family the fields keep their empty or zero defaults and
 * Refresh() does nothing.
 */
#include "support/workstation/WorkStationInfo.h"

namespace mvx {

WorkStationInfo::WorkStationInfo(std::shared_ptr<platform::Workstation> source) : source_(std::move(source))
{
    if (source_ && source_->isNtFamily()) {
        fIsNT_ = true;
        Refresh();
    }
}

void WorkStationInfo::Refresh()
{
    // The flag is set only for a non-null source, so this test also guards the dereferences below.
    if (!fIsNT_)
        return;
    if (const auto computer = source_->computer()) {
        nPlatformId_ = computer->platformId;
        strComputerName_ = computer->computerName;
        strDomain_ = computer->domain;
        nVerMajor_ = computer->versionMajor;
        nVerMinor_ = computer->versionMinor;
        strLanRoot_ = computer->lanRoot;
        nLoggedOnUsers_ = computer->loggedOnUsers;
    }
    if (const auto user = source_->user()) {
        strUserName_ = user->userName;
        strLogonDomain_ = user->logonDomain;
        strOtherDomains_ = user->otherDomains;
        strLogonServer_ = user->logonServer;
    }
}

namespace {
std::unique_ptr<WorkStationInfo>& instance()
{
    static std::unique_ptr<WorkStationInfo> info;
    return info;
}
} // namespace

WorkStationInfo& createGWorkstation(std::shared_ptr<platform::Workstation> source)
{
    // Destroys the previous object, so a reference from gWorkstation() must not be kept across
    // this call.
    instance() = std::make_unique<WorkStationInfo>(std::move(source));
    return *instance();
}

WorkStationInfo& gWorkstation()
{
    if (!instance())
        return createGWorkstation();
    return *instance();
}

} // namespace mvx
