/*
 * Serves the details screens one contact at a time out of the process-wide contacts store
 * connection. Each lookup asks CPoomContacts::Instance again, treats a null connection like a
 * missing contact, and releases the contact it got before returning. ReadContact copies what the
 * screen shows into the caller's record, so no reference to the store's item stays behind.
 */
#include "PoomDetailsContacts.h"

#include <pimstore.h>

#include "ContactSummary.h"
#include "PoomContacts.h"
#include "QorBitmap.h"
#include "QorStrings.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
static_assert(QOR_DETAILS_NAME_CHARS == POOM_NAME_CHARS, "the name line holds a display name");

}  // namespace

// False leaves a non-null out blank: oid 0, empty name, null picture. True only means the contact
// exists; name and picture may still be missing. The caller deletes the picture.
bool CPoomDetailsContacts::ReadContact(int index, int side, QorDetailsContact* out)
{
    if (!out) return false;
    out->oid = 0;
    out->name[0] = 0;
    out->picture = nullptr;
    CPoomContacts* store = CPoomContacts::Instance();
    IContact* contact = store && index >= 1 ? store->GetItemAt(index) : nullptr;
    if (!contact) return false;
    ContactSummary summary;
    // Read without the picture, which LoadPicture fetches separately below.
    store->FillSummary(contact, &summary, FALSE, side, side, kWhite);
    out->oid = summary.oid;
    CQorStrings* strings = CQorStrings::Instance();
    // A contact with only a middle name would still get a display name from the store, so first
    // and last name are tested here to keep its line empty.
    const bool named = strings && !(strings->IsEmpty(summary.pFirstName) && strings->IsEmpty(summary.pLastName));
    if (!named || !store->GetDisplayNameByOid(out->name, summary.oid, FALSE)) out->name[0] = 0;
    out->picture = store->LoadPicture(contact, side, side, kWhite, FALSE);
    contact->Release();
    return true;
}

bool CPoomDetailsContacts::HasContact(LONG oid)
{
    CPoomContacts* store = CPoomContacts::Instance();
    IContact* contact = store ? store->GetItemByOid(oid) : nullptr;
    if (!contact) return false;
    contact->Release();
    return true;
}

void CPoomDetailsContacts::ShowContactCard(LONG oid)
{
    CPoomContacts* store = CPoomContacts::Instance();
    IContact* contact = store ? store->GetItemByOid(oid) : nullptr;
    if (!contact) return;
    contact->Display();
    contact->Release();
}

CPoomDetailsContacts* CPoomDetailsContacts::Instance()
{
    static CPoomDetailsContacts contacts;
    return &contacts;
}
