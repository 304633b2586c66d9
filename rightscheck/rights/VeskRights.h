#pragma once
// Whether the account Vesk runs under holds both the Send-As and the Receive-As extended rights on
// a directory object, and, on request, the grant of both to it on a mailbox store.
#include "rightscheck/adsi/Adsi.h"
#include "rightscheck/adsi/DsApi.h"
#include "rightscheck/comvalues/CBstr.h"
#include "rightscheck/comvalues/CInterfacePtr.h"
#include "rightscheck/comvalues/CVariant.h"
#include "rightscheck/comvalues/HResult.h"

#include "platform/security/Guid.h"

#include <cstdint>

namespace vesk {

class CVeskRights {
public:
    CVeskRights();
    virtual ~CVeskRights();
    CVeskRights(const CVeskRights&) = delete;
    CVeskRights& operator=(const CVeskRights&) = delete;

    // The line names the object: a distinguished name when it holds '=', else the 32 hex digits
    // of its objectGUID. `granted` is set only when the check grants control access on the object
    // as a whole, which takes an entry for the object itself or entries for both rights.
    HRESULT CheckRights(const CBstr& line, bool& granted);
    // Adds allow entries for both rights for the caller to a mailbox store's DACL and writes it
    // back; `granted` is set when it was written.
    HRESULT GrantRights(const CBstr& line, bool& granted);

    // Resets the object for a new line and binds a domain controller anew.
    HRESULT Initialize();
    HRESULT BindDC();
    HRESULT UnBindDC();
    HRESULT GetTestObject();
    HRESULT GetRelevantGuids();
    HRESULT GetExtendedRightsGuid(const CBstr& rightName, platform::Guid* guid);
    HRESULT GetObjectGuid(platform::Guid* guid);
    HRESULT RestrictTrusteeToken(const HANDLE_TOKEN& token, HANDLE_TOKEN& effective);
    HRESULT IsBuiltinAdminsMember(const HANDLE_TOKEN& token);
    // S_OK when the token's user is in the group, E_FAIL when not, another code on failure.
    HRESULT CheckGroupMembership(const HANDLE_TOKEN& token, const CInterfacePtr<IADsGroup>& group);
    static HRESULT ByteToHex(std::uint8_t byte, char16_t hex[2]);

    HRESULT GetLoggedInUserSid(CBstr& sid);
    HRESULT ConfirmMailStore();
    HRESULT GetSDFromIADs();
    HRESULT UpdateSecurityDescriptor();
    HRESULT CreateCandidateAce(const platform::Guid& rightsGuid, std::int32_t accessMask);
    HRESULT InsertCandidateAce();
    HRESULT FindConflictingDenyAce();
    HRESULT MergeAllowAces();
    // S_OK when the entry is of the candidate's kind, object type and trustee, S_FALSE when not.
    HRESULT AceOverlaps(const CInterfacePtr<IADsAccessControlEntry>& entry);
    HRESULT ConvertSidToNT4Name(const CBstr& sid, CBstr& name);
    HRESULT PutSDtoIADs();

    // What a line leaves behind, until the next line resets it: the input line, or the DN the
    // object's GUID named.
    const CBstr& ObjectName() const { return m_bstrObjectName; }

private:
    HRESULT GetCallerToken(HANDLE_TOKEN& token);
    HRESULT OpenAceWalk(const char16_t* newEnumFailure, CInterfacePtr<IEnumVARIANT>& walk);
    HRESULT NextAce(const CInterfacePtr<IEnumVARIANT>& walk, bool& first, CInterfacePtr<IADsAccessControlEntry>& ace);

    HANDLE_DS m_hDS;
    CVariant m_varSD;
    CBstr m_bstrUserSid;
    CBstr m_bstrObjectName;
    platform::Guid m_guidSendAs;
    platform::Guid m_guidReceiveAs;
    CInterfacePtr<IADs> m_pADs;
    CInterfacePtr<IADsSecurityDescriptor> m_pSD;
    CInterfacePtr<IADsAccessControlList> m_pDACL;
    CInterfacePtr<IADsAccessControlEntry> m_pCandidateACE;
};

} // namespace vesk
