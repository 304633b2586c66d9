#pragma once
// What the system knows about this computer and about the user running the program. Each query may
// fail on its own and then answers nothing.
#include <QString>
#include <memory>
#include <optional>

namespace platform {

struct ComputerInfo {
    qint32 platformId = 0;
    QString computerName; // the host name without its domain
    QString domain;       // the host's DNS domain; empty when it has none
    qint32 versionMajor = 0;
    qint32 versionMinor = 0;
    QString lanRoot;
    qint32 loggedOnUsers = 0;
};

struct UserInfo {
    QString userName;
    QString logonDomain;
    QString otherDomains;
    QString logonServer;
};

class Workstation {
public:
    virtual ~Workstation() = default;
    // Whether the system is of the family on which the queries work at all.
    virtual bool isNtFamily() const = 0;
    virtual std::optional<ComputerInfo> computer() const = 0;
    virtual std::optional<UserInfo> user() const = 0;

    static std::shared_ptr<Workstation> system();
};

// The platform id that the workstation service reports for the NT family; every system here counts as one.
constexpr qint32 kPlatformIdNt = 500;

} // namespace platform
