#pragma once
#include "platform/workstation/Workstation.h"

namespace platform {

// The user's values for an account name: DOMAIN\user and user@domain name a domain account (its
// logon server is unknown here); a plain name is a local account of the computer.
UserInfo userInfoForAccount(const QString& account, const QString& computerName);

// Host name and kernel release from uname, the DNS domain from the host name or the resolver's
// configuration, the logged-on users from utmp, the user from the effective uid's account entry.
// There are no other domains and no LAN root.
class SystemWorkstation final : public Workstation {
public:
    bool isNtFamily() const override { return true; }
    std::optional<ComputerInfo> computer() const override;
    std::optional<UserInfo> user() const override;
};

} // namespace platform
