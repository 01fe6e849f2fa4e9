/*
 * Offers the phone's ringtone files for one contact, previews them and stores the choice on Ok.
 * OnCreate gathers the sound array, the rules and the current ringtone, which BuildList and the
 * drawing code then read. List rows refer to sounds by array index, so the array must stay as it
 * is while the list shows them. A tap goes through OnCommand to Preview and the shared player. Ok
 * goes through StoreChoice to either the rule file or the contact itself.
 */
#include "DlgContactRingtone.h"

#include <soundfile.h>
#include <strsafe.h>

#include <new>

#include "ContactsAccess.h"
#include "DetailPages.h"
#include "MediaPreviewPlayer.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "WaitCursor.h"

namespace {

const WCHAR kNoRingtone[] = TEXT("- No Ringtone -");
// The path that stands for "no sound": Usable drops such files from the list, and OnCreate treats
// it as having no ringtone.
const WCHAR kNonePath[] = TEXT("*none*");
const COLORREF kTitleColor = RGB(0x33, 0x33, 0x33);
const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);

// A sound is listed only with both a name to show and a path to play.
bool Usable(const SNDFILEINFO& s)
{
    return (s.sstType == SND_SOUNDTYPE_FILE || s.sstType == SND_SOUNDTYPE_NONE) && s.szDisplayName[0] &&
           s.szPathName[0] && wcscmp(s.szPathName, kNonePath) != 0;
}

bool ValidOid(LONG oid) { return oid != -1 && oid != 0 && oid != 1; }

}  // namespace

// The shared store can be null, so each use of it is guarded.
CDlgContactRingtone::CDlgContactRingtone() : m_store(CPoomContacts::Instance()) {}

CDlgContactRingtone::~CDlgContactRingtone()
{
    if (m_sounds) LocalFree(m_sounds);
    CMediaPreviewPlayer::DestroyInstance();
}

LRESULT CDlgContactRingtone::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Shows the wait cursor until the function returns.
    WaitCursor wait;
    m_hwnd = hwnd;
    if (CDetailPages* pages = GetDetailPages()) pages->LoadImages(hwnd);
    // Frees the array of an earlier creation. Pointer and count are reset together, so neither
    // outlives the other.
    if (m_sounds) LocalFree(m_sounds);
    m_sounds = nullptr;
    m_soundCount = 0;
    if (FAILED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &m_sounds, &m_soundCount)) ||
        m_soundCount < 0) {
        // After a failure the page still works with just the "no ringtone" row: a count of 0
        // leaves BuildList and SoundOfRow nothing to index.
        m_sounds = nullptr;
        m_soundCount = 0;
    }
    CMediaPreviewPlayer::Instance();
    if (FileExists(RINGTONERULES_FILE)) m_rules.Load();
    ZeroMemory(&m_current, sizeof(m_current));
    if (m_store) {
        // GetItemAt hands over a reference, released once the ringtone has been copied into
        // m_current.
        if (IContact* contact = m_store->GetItemAt(ContactIndex())) {
            m_store->GetRingtone(contact, &m_current);
            contact->Release();
            // All zeroes is this page's one form of "none"; DrawSubtitle and BuildList test for
            // empty strings only.
            if (wcscmp(m_current.szPathName, kNonePath) == 0) ZeroMemory(&m_current, sizeof(m_current));
        }
    }
    return CQorDetailsWnd::OnCreate(hwnd, wParam, lParam);
}

void CDlgContactRingtone::BuildList()
{
    CQorScrollList& list = QorDetailsList();
    list.Initialize(m_hwnd, m_hwnd, GetModule(), 0, FALSE);
    list.SetColors(kWhite, kWhite, GetSchemeColor());
    list.SetIconStripImage(GetSchemeImageId(176));
    list.SetSelectionImage(GetSchemeImageId(178));
    list.LoadImages(m_hwnd, GetModule());
    list.DeleteAllItems();
    // Added first so that row 0 means "none"; SoundOfRow and OnLeftSoftKey rely on that.
    list.AddItem(kNoRingtone, IDC_RINGTONE_NONE, 0, 0, FALSE);
    int selected = 0, row = 0;
    // Rows and array indexes drift apart because unusable sounds are skipped, so each item carries
    // its index. If sounds 0 and 1 are skipped, sound 2 becomes row 1 with userValue 2.
    for (int i = 0; i < m_soundCount; ++i) {
        if (!Usable(m_sounds[i])) continue;
        if (FAILED(list.AddItem(m_sounds[i].szDisplayName, IDC_RINGTONE_SOUND, 0, UINT32(i), FALSE))) continue;
        ++row;
        // Matched by path, as two files may share a display name. Without a match, row 0 stays
        // selected.
        if (m_current.szPathName[0] && wcscmp(m_sounds[i].szPathName, m_current.szPathName) == 0) selected = row;
    }
    list.SetSelection(selected, TRUE);
}

const SNDFILEINFO* CDlgContactRingtone::SoundOfRow(int row) const
{
    if (row < 1) return nullptr;
    QorListItem* item = QorDetailsList().GetItem(row);
    // The pointer returned leads into m_sounds, so it is good only until that array is freed.
    if (!item || item->userValue >= UINT32(m_soundCount)) return nullptr;
    return &m_sounds[item->userValue];
}

void CDlgContactRingtone::StopPreview()
{
    // The flag is cleared even when there is no player to stop.
    m_playing = 0;
    if (CMediaPreviewPlayer* player = CMediaPreviewPlayer::Instance()) player->Stop();
}

void CDlgContactRingtone::Preview()
{
    const int s = QorDetailsList().GetSelection();
    // A second tap on the same row stops the sound. Both tests are needed: after a stop, the same
    // row has to play again.
    if (s == m_lastPreviewed && m_playing) {
        StopPreview();
        return;
    }
    StopPreview();
    // Remembered before the sound is looked up, and compared at the next tap.
    m_lastPreviewed = s;
    const SNDFILEINFO* sound = SoundOfRow(s);
    if (!sound) return;
    if (!sound->szPathName[0]) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    // m_playing means "started and not stopped by this page"; StopPreview is what clears it.
    m_playing = 1;
    if (CMediaPreviewPlayer* player = CMediaPreviewPlayer::Instance()) {
        player->Load(sound->szPathName);
        player->Play();
    }
}

LRESULT CDlgContactRingtone::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_RINGTONE_SOUND: Preview(); return 1;
    case IDC_RINGTONE_NONE:
        StopPreview();
        m_lastPreviewed = 0;
        return 1;
    default: return CQorDetailsWnd::OnCommand(hwnd, wParam, lParam);
    }
}

// Searches the list passed in, not m_rules by itself. The rule returned still belongs to that
// list. The kind is checked too, so a rule of another kind with the same number is passed over.
RingtoneRule* CDlgContactRingtone::FindContactRule(const CRingtoneRuleList& rules) const
{
    for (int i = 0; i < rules.GetCount(); ++i) {
        RingtoneRule* rule = rules.GetAt(i);
        if (rule && rule->kind == RINGRULE_CONTACT && LONG(rule->oid) == ContactOid()) return rule;
    }
    return nullptr;
}

bool CDlgContactRingtone::StoreChoice(const SNDFILEINFO* sound)
{
    const LONG oid = ContactOid();
    // Without a contact nothing is stored: a rule of no contact would never ring.
    if (!ValidOid(oid) || !m_store) return true;
    // The page's contact, by its id: one deleted while the page was open takes nothing, and the
    // contact now at its place in the list is not it.
    IContact* contact = m_store->GetItemByOid(oid);
    if (!contact) {
        MessageBeep(MB_ICONHAND);
        return false;
    }
    // The rule file's existence decides the target: with it, the choice becomes a rule; without
    // it, the contact's own ringtone is set or cleared.
    if (FileExists(RINGTONERULES_FILE)) {
        StoreRule(contact, sound);
    } else if (sound) {
        m_store->SetRingtone(contact, sound);
    } else {
        m_store->ClearRingtone(contact);
    }
    contact->Release();
    return true;
}

void CDlgContactRingtone::StoreRule(IContact* contact, const SNDFILEINFO* sound)
{
    // Read afresh: a rule Dialrules saved while the page was open is kept.
    if (m_rules.Load() == RECFILE_READ_FAILED) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    bool removed = false;
    // The old rule goes before a new one is added, so the contact does not end up with two. Any
    // result but REC_REFUSED counts as removed.
    if (RingtoneRule* old = FindContactRule(m_rules)) removed = m_rules.Remove(old) != REC_REFUSED;
    if (!sound) {
        // No rule was there: the contact's own ringtone, which rings otherwise, is cleared.
        if (!removed) m_store->ClearRingtone(contact);
        return;
    }
    RingtoneRule* rule = new (std::nothrow) RingtoneRule;
    if (!rule) return;
    // Fields not set below stay zero, including an empty name when the look-up gives none.
    ZeroMemory(rule, sizeof(*rule));
    rule->kind = RINGRULE_CONTACT;
    rule->ring_type = RING_VIBRATE_AND_RING;
    rule->oid = DWORD(ContactOid());
    // A full copy, so the rule does not depend on m_sounds, which is freed with the page.
    CopyMemory(&rule->sound, sound, sizeof(SNDFILEINFO));
    WCHAR name[POOM_NAME_CHARS] = {};
    if (m_store->GetDisplayName(name, contact, TRUE)) StringCchCopyW(rule->name, RINGRULE_NAME_CHARS, name);
    const RecordResult result = m_rules.Add(rule, true);
    // Only a refused rule is still owned here. After any other result the list holds it, so a rule
    // added but not saved earns a beep and must not be deleted.
    if (result == REC_REFUSED) delete rule;
    if (result != REC_SAVED) MessageBeep(MB_ICONHAND);
}

void CDlgContactRingtone::OnLeftSoftKey()
{
    StopPreview();
    const int s = QorDetailsList().GetSelection();
    // Without a selected row there is nothing to store, and the page closes as if confirmed.
    if (s < 0 || !QorDetailsList().GetItem(s)) {
        CloseScreen(1);
        return;
    }
    bool stored = true;
    if (s == 0)
        stored = StoreChoice(nullptr);
    else if (const SNDFILEINFO* sound = SoundOfRow(s))
        stored = StoreChoice(sound);
    // A contact that has vanished closes the page with 2, the same result as Cancel.
    CloseScreen(stored ? 1 : 2);
}

void CDlgContactRingtone::OnRightSoftKey()
{
    StopPreview();
    CloseScreen(2);
}

void CDlgContactRingtone::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    RECT r = TitleRect();
    r.left += GetSystemMetrics(SM_CXSMICON) / 4;
    QorDrawText(buffer->GetDC(), TEXT("Set Contact Ringtone"), &r, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE,
                m_titleFont, kTitleColor, TRANSPARENT);
}

void CDlgContactRingtone::DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom)
{
    const int middle = top + (bottom - top) / 2;
    // The caption takes the upper half and the ringtone's name the lower: from 40 to 80 the split
    // is at 60.
    RECT upper{left, top, right, middle}, lower{left, middle, right, bottom};
    QorDrawShadowText(buffer->GetDC(), TEXT("Current ringtone:"), &upper, QOR_DT_SHORTEN | DT_VCENTER | DT_SINGLELINE,
                      m_titleFont, kWhite, kBlack, TRANSPARENT);
    // Name and path must both be present, or the "no ringtone" text is shown.
    const WCHAR* current =
        (m_current.szDisplayName[0] && m_current.szPathName[0]) ? m_current.szDisplayName : kNoRingtone;
    QorDrawShadowText(buffer->GetDC(), current, &lower, QOR_DT_SHORTEN | DT_VCENTER | DT_SINGLELINE, m_titleFont,
                      kWhite, kBlack, TRANSPARENT);
}

void CDlgContactRingtone::DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    RECT left = SoftKeyBarRect(), right = SoftKeyBarRect();
    left.right = client.right / 2;
    right.left = client.right / 2;
    // Each half is drawn only when the area to repaint touches it.
    if (QorRectsIntersect(dirty, left))
        QorDrawShadowText(buffer->GetDC(), TEXT("Ok"), &left, DT_CENTER | DT_VCENTER | DT_SINGLELINE, m_titleFont,
                          kWhite, kBlack, TRANSPARENT);
    if (QorRectsIntersect(dirty, right))
        QorDrawShadowText(buffer->GetDC(), TEXT("Cancel"), &right, DT_CENTER | DT_VCENTER | DT_SINGLELINE, m_titleFont,
                          kWhite, kBlack, TRANSPARENT);
}
