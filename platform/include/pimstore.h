// Contacts object model: the application object, folders, item collections, contacts and
// the generic property interface of an item, over the device's contacts database (pim.vol).
//
// Layer notes:
// - The interfaces derive from IUnknown; the automation entry points of the device's
//   interfaces are not provided. Items are handed out as IUnknown* where the device hands out
//   IDispatch*: QueryInterface gives IContact or IItem.
// - Logon takes the owner window as a pointer-sized word.
// - The default order of a contacts collection is the contacts' FileAs text compared without
//   regard to case, Latin-1 accented letters counting as their base letter ("Ünal" sorts
//   among the U), then the object id. A contact saved without a
//   FileAs gets "Last, First Middle", else the company, else the first e-mail address, else
//   the first telephone number.
// - Object ids start above 0x10000, grow and are never reused, so they are never -1, 0 or 1.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "objbase.h"
#include "oleauto.h"

#include "ceprop.h"

// Commit flag of the picture stream (IStream::Commit).
#ifndef STGC_DEFAULT
#define STGC_DEFAULT 0
#endif

// ---- Constants -------------------------------------------------------------------------------

typedef enum OlDefaultFolders {
    olFolderCalendar = 9,
    olFolderContacts = 10,
    olFolderTasks = 13,
} OlDefaultFolders;

typedef enum OlItemType {
    olAppointmentItem = 1,
    olContactItem = 2,
    olTaskItem = 3,
} OlItemType;

// Folder-notifications property values: which changes are reported to the Logon window.
#define PIMFOLDERNOTIFICATION_LOCAL 0x01   // changes made on the device
#define PIMFOLDERNOTIFICATION_REMOTE 0x02  // changes that arrive from outside (synchronisation)
#define PIMFOLDERNOTIFICATION_ALL (PIMFOLDERNOTIFICATION_LOCAL | PIMFOLDERNOTIFICATION_REMOTE)

// Posted to the Logon window, wParam = the item's object id, lParam = 0.
#define PIM_ITEM_CREATED_LOCAL 0x8100
#define PIM_ITEM_DELETED_LOCAL 0x8101
#define PIM_ITEM_CHANGED_LOCAL 0x8102
#define PIM_ITEM_CREATED_REMOTE 0x8105
#define PIM_ITEM_DELETED_REMOTE 0x8106
#define PIM_ITEM_CHANGED_REMOTE 0x8107

// Properties reached through IItem.
#define PIMPR_CATEGORIES PROPIDFromType(CEVT_LPWSTR, 0x101D)         // 0x101D001F, comma list
#define PIMPR_RINGTONE PROPIDFromType(CEVT_LPWSTR, 0x00A8)           // 0x00A8001F, sound path
#define PIMPR_PICTURE PROPIDFromType(CEVT_STREAM, 0x00FF)            // 0x00FF0064, image bytes
#define PIMPR_FOLDERNOTIFICATIONS PROPIDFromType(CEVT_UI4, 0x1001)   // 0x10010013
#define PIMPR_FOLDER_CATEGORIES PROPIDFromType(CEVT_LPWSTR, 0x101A)  // 0x101A001F, comma list

// Number fields, as FindMatchingContact reports the matched one. These ids are this layer's.
#define PIMPR_MOBILE_TELEPHONE_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4101)
#define PIMPR_HOME_TELEPHONE_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4102)
#define PIMPR_HOME2_TELEPHONE_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4103)
#define PIMPR_HOME_FAX_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4104)
#define PIMPR_BUSINESS_TELEPHONE_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4105)
#define PIMPR_BUSINESS2_TELEPHONE_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4106)
#define PIMPR_BUSINESS_FAX_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4107)
#define PIMPR_PAGER_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4108)
#define PIMPR_CAR_TELEPHONE_NUMBER PROPIDFromType(CEVT_LPWSTR, 0x4109)
#define PIMPR_FILEAS PROPIDFromType(CEVT_LPWSTR, 0x4110)
// Names, addresses and company, and the item's object id; also this layer's.
#define PIMPR_FIRST_NAME PROPIDFromType(CEVT_LPWSTR, 0x4111)
#define PIMPR_MIDDLE_NAME PROPIDFromType(CEVT_LPWSTR, 0x4112)
#define PIMPR_LAST_NAME PROPIDFromType(CEVT_LPWSTR, 0x4113)
#define PIMPR_COMPANY_NAME PROPIDFromType(CEVT_LPWSTR, 0x4114)
#define PIMPR_EMAIL1_ADDRESS PROPIDFromType(CEVT_LPWSTR, 0x4115)
#define PIMPR_EMAIL2_ADDRESS PROPIDFromType(CEVT_LPWSTR, 0x4116)
#define PIMPR_EMAIL3_ADDRESS PROPIDFromType(CEVT_LPWSTR, 0x4117)
#define PIMPR_OID PROPIDFromType(CEVT_UI4, 0x4118)

// FindMatchingContact flags.
#define FMCF_FINDPHONE 0x00000001
#define FMCF_FINDEMAIL 0x00000002
#define FMCF_FINDFILEAS 0x00000004

// {05058F23-20BE-11D2-8F18-0000F87A4335}
DEFINE_GUID(CLSID_Application, 0x05058F23, 0x20BE, 0x11D2, 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35);
// {05058F22-20BE-11D2-8F18-0000F87A4335}
DEFINE_GUID(IID_IPOutlookApp, 0x05058F22, 0x20BE, 0x11D2, 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35);
// {AF7D0DBF-B7A6-4A6D-9E2A-F6D0F2C31B1E}
DEFINE_GUID(IID_IPOutlookApp2, 0xAF7D0DBF, 0xB7A6, 0x4A6D, 0x9E, 0x2A, 0xF6, 0xD0, 0xF2, 0xC3, 0x1B, 0x1E);
// {05058F21-20BE-11D2-8F18-0000F87A4335}
DEFINE_GUID(IID_IFolder, 0x05058F21, 0x20BE, 0x11D2, 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35);
// {F06748C0-21A5-11D2-8F18-0000F87A4335}
DEFINE_GUID(IID_IPOutlookItemCollection, 0xF06748C0, 0x21A5, 0x11D2, 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35);
// {E6F6B8F5-9C2F-4B4D-9D06-2F3C0C5E0E41}
DEFINE_GUID(IID_IPOlItems2, 0xE6F6B8F5, 0x9C2F, 0x4B4D, 0x9D, 0x06, 0x2F, 0x3C, 0x0C, 0x5E, 0x0E, 0x41);
// {7F804E40-2010-11D2-8F18-0000F87A4335}
DEFINE_GUID(IID_IContact, 0x7F804E40, 0x2010, 0x11D2, 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35);
// {FB8998D0-38F0-4D12-AC56-4EC8FCE9F3D5}
DEFINE_GUID(IID_IItem, 0xFB8998D0, 0x38F0, 0x4D12, 0xAC, 0x56, 0x4E, 0xC8, 0xFC, 0xE9, 0xF3, 0xD5);

// ---- Interfaces ------------------------------------------------------------------------------

interface IFolder;
interface IPOutlookItemCollection;
interface IItem;

interface IPOutlookApp : public IUnknown {
    // hWnd: the window that receives PIM_ITEM_* messages once the folder asks for them, or 0.
    STDMETHOD(Logon)(LONG_PTR hWnd) PURE;
    STDMETHOD(Logoff)() PURE;
    STDMETHOD(get_Version)(BSTR* pwszVersion) PURE;
    STDMETHOD(GetDefaultFolder)(int olFolder, IFolder** ppIFolder) PURE;
    // A new, unsaved item (an IContact for olContactItem).
    STDMETHOD(CreateItem)(int olItem, IUnknown** ppPOlItem) PURE;
    STDMETHOD(GetItemFromOid)(LONG oid, IUnknown** ppPOlItem) PURE;
    STDMETHOD(VariantTimeToSystemTime)(DATE date, SYSTEMTIME* pst) PURE;
    STDMETHOD(SystemTimeToVariantTime)(SYSTEMTIME* pst, DATE* pdate) PURE;
};
PLAT_DECLARE_IID(IPOutlookApp, IID_IPOutlookApp);

interface IPOutlookApp2 : public IPOutlookApp {
    STDMETHOD(GetItemFromOidEx)(LONG oidPIM, DWORD dwFlags, IItem** ppItem) PURE;
};
PLAT_DECLARE_IID(IPOutlookApp2, IID_IPOutlookApp2);

interface IFolder : public IUnknown {
    STDMETHOD(get_Items)(IPOutlookItemCollection** ppolItems) PURE;
    STDMETHOD(get_DefaultItemType)(int* polItem) PURE;
    STDMETHOD(get_Application)(IPOutlookApp** polApp) PURE;
};
PLAT_DECLARE_IID(IFolder, IID_IFolder);

interface IPOutlookItemCollection : public IUnknown {
    STDMETHOD(get_Count)(int* pnCount) PURE;
    // 1-based; the item is an IContact in a contacts collection.
    STDMETHOD(Item)(int iIndex, IUnknown** ppolItem) PURE;
    STDMETHOD(get_Application)(IPOutlookApp** polApp) PURE;
};
PLAT_DECLARE_IID(IPOutlookItemCollection, IID_IPOutlookItemCollection);

interface IPOlItems2 : public IPOutlookItemCollection {
    // Re-reads the collection from the store now instead of at the next change.
    STDMETHOD(Refresh)() PURE;
    // The properties of the item at a 1-based index, as IItem::GetProps gives them, without
    // making the item: a list read in order reads each item's properties alone.
    STDMETHOD(GetProps)
    (int iIndex, const CEPROPID* rgPropID, ULONG ulFlags, WORD cProps, CEPROPVAL** prgVals, ULONG* pcbBuffer,
     HANDLE hHeap) PURE;
};
PLAT_DECLARE_IID(IPOlItems2, IID_IPOlItems2);

#define PLAT_CONTACT_TEXT(name)              \
    STDMETHOD(get_##name)(BSTR * pwsz) PURE; \
    STDMETHOD(put_##name)(BSTR wsz) PURE

interface IContact : public IUnknown {
    STDMETHOD(get_Birthday)(DATE* pst) PURE;
    STDMETHOD(put_Birthday)(DATE st) PURE;
    STDMETHOD(get_Anniversary)(DATE* pst) PURE;
    STDMETHOD(put_Anniversary)(DATE st) PURE;
    PLAT_CONTACT_TEXT(BusinessFaxNumber);
    PLAT_CONTACT_TEXT(CompanyName);
    PLAT_CONTACT_TEXT(Department);
    PLAT_CONTACT_TEXT(Email1Address);
    PLAT_CONTACT_TEXT(MobileTelephoneNumber);
    PLAT_CONTACT_TEXT(PagerNumber);
    PLAT_CONTACT_TEXT(BusinessTelephoneNumber);
    PLAT_CONTACT_TEXT(JobTitle);
    PLAT_CONTACT_TEXT(HomeTelephoneNumber);
    PLAT_CONTACT_TEXT(Email2Address);
    PLAT_CONTACT_TEXT(Email3Address);
    PLAT_CONTACT_TEXT(Home2TelephoneNumber);
    PLAT_CONTACT_TEXT(HomeFaxNumber);
    PLAT_CONTACT_TEXT(CarTelephoneNumber);
    PLAT_CONTACT_TEXT(Categories);
    PLAT_CONTACT_TEXT(WebPage);
    PLAT_CONTACT_TEXT(Business2TelephoneNumber);
    PLAT_CONTACT_TEXT(FirstName);
    PLAT_CONTACT_TEXT(MiddleName);
    PLAT_CONTACT_TEXT(LastName);
    PLAT_CONTACT_TEXT(HomeAddressStreet);
    PLAT_CONTACT_TEXT(HomeAddressCity);
    PLAT_CONTACT_TEXT(HomeAddressState);
    PLAT_CONTACT_TEXT(HomeAddressPostalCode);
    PLAT_CONTACT_TEXT(HomeAddressCountry);
    PLAT_CONTACT_TEXT(BusinessAddressStreet);
    PLAT_CONTACT_TEXT(BusinessAddressCity);
    PLAT_CONTACT_TEXT(BusinessAddressState);
    PLAT_CONTACT_TEXT(BusinessAddressPostalCode);
    PLAT_CONTACT_TEXT(BusinessAddressCountry);
    PLAT_CONTACT_TEXT(FileAs);
    PLAT_CONTACT_TEXT(Body);
    STDMETHOD(get_Oid)(LONG* poid) PURE;
    STDMETHOD(get_Application)(IPOutlookApp** polApp) PURE;
    STDMETHOD(Save)() PURE;
    STDMETHOD(Delete)() PURE;
    // Shows the platform's contact card; returns when it is closed.
    STDMETHOD(Display)() PURE;
};
PLAT_DECLARE_IID(IContact, IID_IContact);

#undef PLAT_CONTACT_TEXT

interface IItem : public IUnknown {
    // Reads cProps values. With CEDB_ALLOWREALLOC the values (and their strings) are placed in
    // one block allocated from hHeap (the process heap when null) that the caller frees with
    // HeapFree; without it the caller's block of *pcbBuffer bytes is used, and a block too small
    // answers HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with the size needed. A property the
    // item does not have comes back with CEDB_PROPNOTFOUND in wFlags.
    STDMETHOD(GetProps)
    (const CEPROPID* rgPropID, ULONG ulFlags, WORD cProps, CEPROPVAL** prgVals, ULONG* pcbBuffer, HANDLE hHeap) PURE;
    // Writes values into the item; Save stores them. A text value that is null or empty, or a
    // value flagged CEDB_PROPDELETE, removes the property.
    STDMETHOD(SetProps)(ULONG ulFlags, WORD cProps, CEPROPVAL* rgVals) PURE;
    STDMETHOD(Save)() PURE;
    STDMETHOD(Delete)() PURE;
    STDMETHOD(Display)(HWND hwndParent) PURE;
    // Opens the platform's contact editor on the item; returns when it is closed.
    STDMETHOD(Edit)(HWND hwndParent) PURE;
    // PIMPR_PICTURE as a stream: GENERIC_READ gives the stored bytes (fails when there are
    // none); GENERIC_READ | GENERIC_WRITE gives a stream whose Commit puts its bytes into the
    // item, which Save then stores.
    STDMETHOD(OpenProperty)(CEPROPID propID, DWORD dwMode, IStream** ppStream) PURE;
    STDMETHOD(get_Oid)(CEOID* poid) PURE;
};
PLAT_DECLARE_IID(IItem, IID_IItem);

// ---- Functions ---------------------------------------------------------------------------------

// The contact that `text` names, by this rule, first match in the collection's default order:
// - a text with at least one digit and no letters is a telephone number: its digits are
//   compared with the digits of every number field of every contact; equal digits match, and
//   when both sides have at least 7 digits after their leading zeros (trunk and international
//   prefixes), equal last n digits match, n being the shorter of those lengths capped at 10
//   (so "+1 (425) 555-0100", "4255550100" and "555-0100" find each other, and "030 1234567"
//   and "0049 30 1234567" find "+49 30 1234567");
// - any other text is a name: it matches a contact whose FileAs, or whose first, middle and
//   last names joined by blanks, equals it without regard to case and surrounding blanks.
// *ppItem gets the contact's IItem (released by the caller) and *ppropid the matched field
// (PIMPR_FILEAS for a name). No match answers S_FALSE with *ppItem null.
HRESULT FindMatchingContact(IPOutlookApp* pApp, LPCWSTR pszFind, DWORD dwFlags, IItem** ppItem, CEPROPID* ppropid);

// The 0-based position of the item with the object id `oid` in the collection.
HRESULT GetItemIndexFromOid(IPOlItems2* pItems, CEOID oid, DWORD* pdwIndex);
