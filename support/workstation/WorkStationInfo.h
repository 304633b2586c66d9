#pragma once
// What the workstation knows about this computer and the logged-on user, read when the object is made
// and again on Refresh.
#include "platform/workstation/Workstation.h"

#include <QString>
#include <memory>

namespace mvx {

class WorkStationInfo {
public:
    explicit WorkStationInfo(std::shared_ptr<platform::Workstation> source = platform::Workstation::system());

    QString ComputerName() const { return strComputerName_; }
    QString Domain() const { return strDomain_; }
    QString LanRoot() const { return strLanRoot_; }
    qint32 LoggedOnUsers() const { return nLoggedOnUsers_; }
    qint32 PlatformId() const { return nPlatformId_; }
    qint32 VerMajor() const { return nVerMajor_; }
    qint32 VerMinor() const { return nVerMinor_; }
    QString LogonDomain() const { return strLogonDomain_; }
    QString LogonServer() const { return strLogonServer_; }
    QString OtherDomains() const { return strOtherDomains_; }
    QString UserName() const { return strUserName_; }

    // Reads everything again. A query that fails leaves the values it would have set as they were.
    void Refresh();

private:
    std::shared_ptr<platform::Workstation> source_;
    qint32 nPlatformId_ = 0;
    QString strComputerName_;
    QString strDomain_;
    qint32 nVerMajor_ = 0;
    qint32 nVerMinor_ = 0;
    QString strLanRoot_;
    qint32 nLoggedOnUsers_ = 0;
    QString strUserName_;
    QString strLogonDomain_;
    QString strOtherDomains_;
    QString strLogonServer_;
    bool fIsNT_ = false;
};

// The one object of the run. Start-up makes it (a new object replaces an earlier one); gWorkstation()
// before that makes one on the system's workstation.
WorkStationInfo& createGWorkstation(std::shared_ptr<platform::Workstation> source = platform::Workstation::system());
WorkStationInfo& gWorkstation();

} // namespace mvx
