/*
 * Supplies the picker with its connector, directory and status window calls behind one interface,
 * so another implementation can stand in for them. Connector calls first check that a connector
 * exists; a missing one, like a failed bind, becomes an AppError. An override held for the whole
 * process, when set, is handed out in place of the run's implementation.
 */
#include "windows/picker/DomainServerPickerLogic.h"

#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryObject.h"
#include "server/qel/mdlQel.h"
#include "support/common/AppError.h"
#include "support/status/frmStatus.h"

namespace mvx {

namespace {

// A call on a connector that was never created.
constexpr qint32 kObjectNotSet = 91;
const QString kObjectNotSetText = QStringLiteral("Object variable or With block variable not set");

IQel& connector()
{
    const std::shared_ptr<IQel>& qel = objQel();
    if (!qel)
        throw AppError(kObjectNotSet, kObjectNotSetText);
    return *qel;
}

class RunPickerServices final : public PickerServices {
public:
    void setConnectorDomainName(const QString& name) override { connector().setDomainName(name); }
    platform::ComValue enumerateExistingServers() override { return connector().EnumerateExistingServers(); }

    void openADConnection() override { mvx::openADConnection(); }
    DomainList getDomainList() override { return mvx::getDomainList(); }
    platform::Recordset getContainers(const QString& contextPath) override { return ADTvGetContainers(contextPath); }
    // A failed bind keeps the directory's own code and message in the AppError, and bound.value is
    // read only after success.
    BoundContainer bindContainer(const QString& adsPath) override
    {
        auto bound = platform::DirectoryObject::bind(platform::directory(), adsPath);
        if (!bound)
            throw AppError(bound.code(), bound.status.message());
        return {bound.value.name(), bound.value.adsPath()};
    }

    void showStatus(const QString& text) override
    {
        frmStatus().setStatus(text);
        frmStatus().displayStatus(statusNoAnimation);
    }
    void hideStatus() override { frmStatus().hideStatus(); }
};

std::shared_ptr<PickerServices>& servicesOverride()
{
    static std::shared_ptr<PickerServices> services;
    return services;
}

} // namespace

// The override is looked up at each call, so setting one affects later calls only. Setting nullptr
// brings back a new RunPickerServices for each call.
std::shared_ptr<PickerServices> defaultPickerServices()
{
    if (servicesOverride())
        return servicesOverride();
    return std::make_shared<RunPickerServices>();
}

void setDefaultPickerServices(std::shared_ptr<PickerServices> services)
{
    servicesOverride() = std::move(services);
}

} // namespace mvx
