// The suite's connection to the contacts store (the Pocket Outlook object model): one per
// process, made on first use, with the reading, picture and writing operations every program
// needs. A contact is identified by its object id; -1, 0 and 1 are never valid and mean "no
// contact" wherever an oid is taken.
#pragma once

#include <windows.h>
#include <pimstore.h>

#if __has_include(<soundfile.h>)
#include <soundfile.h>

#include <string>
#else
// The sound-file record of the shell's sound functions (until the sound header is present).
typedef struct tagSNDFILEINFO {
    WCHAR szPathName[MAX_PATH];
    WCHAR szDisplayName[MAX_PATH];
    DWORD sstType;  // 1 a file, 3 none
} SNDFILEINFO;
#endif

#include "ContactSummary.h"
#include "QorContactSource.h"

class CQorBitmap;
class CQorStrings;

// Property indexes of CPoomContacts::GetProperty.
enum PoomProperty {
    POOM_FIRSTNAME = 0,
    POOM_MIDDLENAME = 1,
    POOM_LASTNAME = 2,
    POOM_MOBILE = 3,
    POOM_HOME = 4,
    POOM_HOME2 = 5,
    POOM_HOMEFAX = 6,
    POOM_MOBILE2 = 7,  // the mobile number again
    POOM_BUSINESS = 8,
    POOM_BUSINESS2 = 9,
    POOM_BUSINESSFAX = 10,
    POOM_PAGER = 11,
    POOM_CAR = 12,
    POOM_EMAIL1 = 13,
    POOM_EMAIL2 = 14,
    POOM_EMAIL3 = 15,  // not trimmed
    POOM_COMPANY = 16,
    POOM_FILEAS = 17,
    POOM_BIRTHDAY = 18,
    POOM_ANNIVERSARY = 19,
    POOM_DEPARTMENT = 20,
    POOM_JOBTITLE = 21,
    POOM_CATEGORIES = 22,
    POOM_WEBPAGE = 23,
    POOM_HOMEADDRESS = 24,
    POOM_BUSINESSADDRESS = 25,
    POOM_BODY = 26,
};

// Size, in characters with the terminator, of the name, category and ringtone outputs.
#define POOM_NAME_CHARS 256
#define POOM_CATEGORY_CHARS 256
static_assert(POOM_NAME_CHARS == QOR_CONTACT_NAME_CHARS);

// SetPictureFromFile's answer for a file that is not a picture.
#define POOM_E_NOT_A_PICTURE HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)

class CPoomContacts : public CQorContactSource {
public:
    // The process-wide connection; made and logged on without an owner window at first use.
    // Returned even when the logon failed (every operation then fails softly); null only when
    // memory runs out.
    static CPoomContacts* Instance();
    // Ends the connection (CoUninitialize) and frees it. Called at program exit.
    static void Release();

    // A connection bound to a window, which then receives the store's PIM_ITEM_* messages; it
    // becomes the process-wide connection.
    explicit CPoomContacts(HWND owner);
    ~CPoomContacts() override;
    CPoomContacts(const CPoomContacts&) = delete;
    CPoomContacts& operator=(const CPoomContacts&) = delete;

    // 1 when logged on (also when already), 0 on failure.
    bool Logon(HWND owner);

    int GetCount() override;
    // The contact source of the framework's screens: the oid and display name at an index.
    bool GetContactAt(int index, BOOL lastFirst, LONG* oid, WCHAR* name) override;
    // The contact at a 1-based index, or null; the caller releases it.
    IContact* GetItemAt(int index);
    // 1-based index of the contact in the folder, -1 when absent.
    int IndexOfOid(LONG oid);
    // The contact, or null; the caller releases it.
    IContact* GetItemByOid(LONG oid);

    // A new heap string (CQorStrings::Free) or null: null for a null contact, an index above
    // 26 or an empty result.
    WCHAR* GetProperty(int index, IContact* contact);
    WCHAR* GetPropertyByOid(int index, LONG oid);

    // Display name into out (POOM_NAME_CHARS, longer names are cut); 0 when all three names
    // are empty or the contact is missing, else 1. FormatName trims its arguments in place.
    bool FormatName(WCHAR* out, WCHAR* first, WCHAR* middle, WCHAR* last, BOOL lastFirst);
    bool GetDisplayName(WCHAR* out, IContact* contact, BOOL lastFirst);
    bool GetDisplayNameByOid(WCHAR* out, LONG oid, BOOL lastFirst);

    // The categories text into out (POOM_CATEGORY_CHARS); 0 when the contact is missing.
    bool GetCategories(WCHAR* out, LONG oid);
    bool GetCategories(WCHAR* out, IContact* contact);
    // The contact's own ringtone; 0 and type 3 "None" when it has none, 0 on a failed read.
    bool GetRingtone(IContact* contact, SNDFILEINFO* info);
    // Writes the sound's path as the contact's ringtone (sound type 3 "None" removes it) and
    // saves the contact: 1 when both worked, else 0.
    bool SetRingtone(IContact* contact, const SNDFILEINFO* sound);
    // Removes the contact's ringtone and saves the contact: 1 when both worked, else 0.
    bool ClearRingtone(IContact* contact);
    // The contacts folder's category list (names separated by ",") into out
    // (POOM_CATEGORY_CHARS, longer lists are cut); empty when it cannot be read. 1, or E_FAIL
    // without a process heap.
    int GetCategoryList(WCHAR* out);
    // The same list whole, however long.
    int GetCategoryList(std::u16string* out);

    // Fills the summary (freeing its old contents); 0 for a null contact, else 1.
    bool FillSummary(IContact* contact, ContactSummary* summary, BOOL withPicture, int width, int height,
                     COLORREF background);

    // The same for the contact at a 1-based index, read without making the item (no picture):
    // a list read in order reads its contacts by batches. 0 when it cannot be read.
    bool FillSummaryAt(int index, ContactSummary* summary);

    // The picture scaled to fit (crop 0) or cover (crop 1) width x height on the background
    // colour, as a new bitmap the caller deletes; null without a picture or on any failure.
    CQorBitmap* LoadPicture(IContact* contact, int width, int height, COLORREF background, BOOL crop);
    CQorBitmap* LoadPictureByOid(LONG oid, int width, int height, COLORREF background, BOOL crop);

    // Creates and saves a contact with the number as its mobile number, then opens it in the
    // platform's contact editor. The result of the last step that ran; E_UNEXPECTED when there
    // is no contacts folder.
    HRESULT NewContact(HWND owner, const WCHAR* number);

    // ---- Contacts program's operations ----

    // Copies the whole file into the stream (sized to the file first with setSize) and
    // commits it: Commit's answer, or E_INVALIDARG for a null argument or a file that cannot be
    // opened or buffered, E_FAIL when it cannot be sized or read, Write's failure.
    HRESULT WriteFileToStream(const WCHAR* path, IStream* stream, BOOL setSize);
    // Stores the picture file as the contact's picture: Save's answer; E_INVALIDARG without a
    // path or a contact, the imaging layer's answer for a file it cannot read as a picture
    // (POOM_E_NOT_A_PICTURE for one of no known format), the failure of the step that failed
    // otherwise. On any failure the stored picture is kept.
    HRESULT SetPictureFromFile(LONG oid, const WCHAR* path);
    // The picture picker in thumbnail view; path gets the chosen file (MAX_PATH characters).
    // 0 when a file was chosen, else the picker's error as an HRESULT (never 0).
    HRESULT PickPicture(WCHAR* path);
    // Picks a picture and stores it: 1 when both steps succeeded, else 0.
    bool PickAndSetPicture(LONG oid);
    // Shows the contact at a 1-based folder index in the platform's contact card (which can
    // open the editor); 1 when it was shown, 0 without such a contact or when it failed.
    bool EditContact(int index);
    bool EditContactByOid(LONG oid);
    // The 1-based folder index of the contact that matches a name or number, or -1.
    int FindContactByName(const WCHAR* text);
    // Deletes the contact: Delete's answer, HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when there is
    // no such contact. The store then reports the deletion to the bound window.
    HRESULT DeleteContact(LONG oid);

    // Target size of a picture of W x H placed into w x h (fit or cover); kept within a few
    // times the box so that extreme shapes cannot ask for huge bitmaps.
    static void PictureTargetSize(int W, int H, int w, int h, BOOL crop, int* outW, int* outH);

private:
    CPoomContacts();
    void Logoff();
    // A property's text as GetProperty gives it: a new heap string, trimmed (but for the third
    // e-mail address), null when empty.
    WCHAR* OwnedText(int index, const WCHAR* text);
    WCHAR* DateProperty(IContact* contact, HRESULT (STDMETHODCALLTYPE IContact::*get)(DATE*));
    WCHAR* AddressProperty(IContact* contact, bool business);
    // S_OK when the stream, read from its start, is a picture the imaging layer can show.
    HRESULT CheckPicture(IStream* stream);
    CQorBitmap* DecodePicture(IStream* stream, int width, int height, COLORREF background, BOOL crop);

    CQorStrings* m_pStrings;
    IPOutlookApp2* m_pApp;
    IFolder* m_pFolder;
    IPOutlookItemCollection* m_pItems;
    IPOlItems2* m_pItems2;
    BOOL m_bLoggedOn;
    BOOL m_bComStarted;
};
