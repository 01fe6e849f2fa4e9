// Messages: their properties, recipients, saving and sending.
#include <mutex>

#include "mapi_internal.h"
#include "mapitags.h"
#include "mapix.h"
#include "plat/com_object.h"

namespace plat::mapi {

// Fields with nothing to say are left out rather than given as empty, so a request for one of them
// is answered with a not-found error value. The subject, class and recipient line are present even
// when empty.
PropList MessageProps(const Message& m, uint64_t uid)
{
    PropList p;
    // An id of 0 means the message has not been stored yet, so there is no entry id to give.
    if (m.id) p.push_back(Prop::Binary(PR_ENTRYID, MessageEntryId(uid, m)));
    p.push_back(Prop::Binary(PR_PARENT_ENTRYID, FolderEntryId(uid, m.store, m.folder)));
    p.push_back(Prop::Long(PR_OBJECT_TYPE, MAPI_MESSAGE));
    p.push_back(Prop::Text(PR_MESSAGE_CLASS, m.message_class));
    p.push_back(Prop::Text(PR_SUBJECT, m.subject));
    if (!m.body.empty()) p.push_back(Prop::Text(PR_BODY, m.body));
    // The sender's name falls back to the address, so a text from an unknown number still shows
    // who sent it.
    if (!m.sender_name.empty() || !m.sender_address.empty())
        p.push_back(Prop::Text(PR_SENDER_NAME, m.sender_name.empty() ? m.sender_address : m.sender_name));
    if (!m.sender_address.empty()) p.push_back(Prop::Text(PR_SENDER_EMAIL_ADDRESS, m.sender_address));
    std::u16string to;
    // Joins the To recipients only, each by name or, lacking one, by address: "Ann" and a nameless
    // "555" give "Ann; 555".
    for (const Recipient& r : m.recipients)
        if (r.type == MAPI_TO) to += (to.empty() ? u"" : u"; ") + (r.name.empty() ? r.address : r.name);
    p.push_back(Prop::Text(PR_DISPLAY_TO, to));
    if (m.delivery) p.push_back(Prop::Time(PR_MESSAGE_DELIVERY_TIME, m.delivery));
    p.push_back(Prop::Long(PR_MESSAGE_FLAGS, LONG(m.flags)));
    // The size covers subject and body in bytes, not characters; sender and recipients are not
    // counted.
    p.push_back(Prop::Long(PR_MESSAGE_SIZE, LONG((m.subject.size() + m.body.size()) * sizeof(WCHAR))));
    return p;
}

namespace {

std::u16string AddressType(int store) { return store == kSmsStore ? u"SMS" : u"SMTP"; }

// Rows are numbered from 0 in list order. ModifyRecipients takes the same number as an index into
// the list, so the two must stay in step; numbers read before a removal may no longer fit after
// it.
std::vector<PropList> RecipientRows(const Message& m)
{
    std::vector<PropList> rows;
    LONG row = 0;
    for (const Recipient& r : m.recipients) {
        rows.push_back({Prop::Long(PR_ROWID, row++), Prop::Text(PR_EMAIL_ADDRESS, r.address),
                        Prop::Text(PR_DISPLAY_NAME, r.name.empty() ? r.address : r.name),
                        Prop::Long(PR_RECIPIENT_TYPE, r.type), Prop::Text(PR_ADDRTYPE, AddressType(m.store))});
    }
    return rows;
}

// Works on its own copy of the message. Until the first save, changes stay in that copy;
// afterwards SetProps and ModifyRecipients write to the store first and take over the new copy
// only if that succeeded.
class MessageObject : public plat::ComObject<plat::Exposes<IMessage, IMAPIProp>> {
public:
    MessageObject(std::shared_ptr<MessageStore> store, Message m, bool is_new, bool writable)
        : store_(std::move(store)), m_(std::move(m)), new_(is_new), writable_(writable)
    {
    }

    STDMETHODIMP SaveChanges(ULONG flags) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!writable_) return MAPI_E_NO_ACCESS;
        // SetProps and ModifyRecipients have already written their changes to a stored message, so
        // this only writes the current copy once more.
        if (!new_) return store_->Update(m_);
        // A delivery time set earlier through SetProps is kept; only a missing one is filled with
        // the present.
        if (!m_.delivery) m_.delivery = NowFileTime();
        HRESULT hr = store_->Add(&m_);
        // Cleared only on success, so a save that failed can be tried again and still adds the
        // message.
        if (SUCCEEDED(hr)) new_ = false;
        return hr;
    }
    STDMETHODIMP GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* out) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        return PackProps(MessageProps(m_, store_->uid()), tags, count, out);
    }
    STDMETHODIMP SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) override
    {
        if (problems) *problems = nullptr;
        if (!values && count) return MAPI_E_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mu_);
        if (!writable_) return MAPI_E_NO_ACCESS;
        // Changes are gathered in a copy, so a failed store write leaves the object as it was.
        Message next = m_;
        std::vector<SPropProblem> trouble;
        for (ULONG i = 0; i < count; ++i) {
            SCODE sc = Apply(values[i], &next);
            // A refused property does not stop the others. The call still returns S_OK, and the
            // problem array tells the caller which index failed and why.
            if (sc != S_OK) trouble.push_back({i, values[i].ulPropTag, sc});
        }
        if (!new_) {
            // Written through at once: a message's read flag needs no SaveChanges.
            HRESULT hr = S_OK;
            // A change of text or time rewrites the message, a change of flags alone takes the
            // narrower SetFlags, and values equal to the present ones cause no write at all.
            if (!SameExceptFlags(next, m_))
                hr = store_->Update(next);
            else if (next.flags != m_.flags)
                hr = store_->SetFlags(next.id, next.flags);
            if (FAILED(hr)) return hr;
        }
        m_ = std::move(next);
        ReportProblems(trouble, problems);
        return S_OK;
    }
    STDMETHODIMP DeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems) override
    {
        if (problems) *problems = nullptr;
        return MAPI_E_NO_SUPPORT;
    }
    STDMETHODIMP GetRecipientTable(ULONG flags, LPMAPITABLE* out) override
    {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        // The rows are built from the list as it is now; later changes to the recipients do not
        // show in a table already handed out.
        std::lock_guard<std::mutex> lock(mu_);
        *out = NewTable(FixedRows(RecipientRows(m_)),
                        {PR_ROWID, PR_EMAIL_ADDRESS, PR_DISPLAY_NAME, PR_RECIPIENT_TYPE, PR_ADDRTYPE});
        return *out ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    STDMETHODIMP ModifyRecipients(ULONG flags, LPADRLIST mods) override
    {
        if (!mods) return MAPI_E_INVALID_PARAMETER;
        if (flags & ~ULONG(MODRECIP_ADD | MODRECIP_MODIFY | MODRECIP_REMOVE)) return MAPI_E_UNKNOWN_FLAGS;
        std::lock_guard<std::mutex> lock(mu_);
        if (!writable_) return MAPI_E_NO_ACCESS;
        // Flags of 0 mean replace: the list starts empty and the entries become the whole of it.
        // With any flag set, the present recipients are the starting point.
        std::vector<Recipient> list = flags ? m_.recipients : std::vector<Recipient>();
        for (ULONG e = 0; e < mods->cEntries; ++e) {
            const ADRENTRY& entry = mods->aEntries[e];
            if (entry.cValues && !entry.rgPropVals) return MAPI_E_INVALID_PARAMETER;
            Recipient r;
            // Stays -1 when the entry has no PR_ROWID, which the range check below then rejects
            // for a change or removal.
            LONG row = -1;
            for (ULONG i = 0; i < entry.cValues; ++i) {
                const SPropValue& v = entry.rgPropVals[i];
                std::u16string text;
                if (PROP_ID(v.ulPropTag) == PROP_ID(PR_EMAIL_ADDRESS) && TextOf(v, &text))
                    r.address = text;
                else if (PROP_ID(v.ulPropTag) == PROP_ID(PR_DISPLAY_NAME) && TextOf(v, &text))
                    r.name = text;
                else if (v.ulPropTag == PR_RECIPIENT_TYPE)
                    r.type = v.Value.l;
                else if (v.ulPropTag == PR_ROWID)
                    row = v.Value.l;
            }
            // An entry with only a display name uses it as the address too, so a bare number given
            // as a name is accepted.
            if (r.address.empty()) r.address = r.name;
            if (flags & (MODRECIP_MODIFY | MODRECIP_REMOVE)) {
                if (row < 0 || size_t(row) >= list.size()) return MAPI_E_NOT_FOUND;
                // Removal is tested first and so wins when both flags are set. Clearing the
                // address only marks the row: removing rows 0 and 2 of three in one call hits the
                // right two, where erasing at once would have moved row 2 to 1.
                if (flags & MODRECIP_REMOVE)
                    list[size_t(row)].address.clear();  // removed below, keeping the row numbers of this call
                else
                    list[size_t(row)] = r;
                continue;
            }
            if (r.address.empty()) return MAPI_E_INVALID_PARAMETER;
            list.push_back(r);
        }
        std::erase_if(list, [](const Recipient& r) { return r.address.empty(); });
        // The limits are checked on the finished list, after removals, and before m_ or the store
        // is touched, so a refused call changes nothing.
        if (list.size() > kMaxRecipients) return MAPI_E_TOO_BIG;
        for (const Recipient& r : list)
            if (!IsStorableText(r.address, kMaxAddressChars) || !IsStorableText(r.name, kMaxAddressChars))
                return MAPI_E_STRING_TOO_LONG;
        Message next = m_;
        next.recipients = std::move(list);
        if (!new_) {
            HRESULT hr = store_->Update(next);
            if (FAILED(hr)) return hr;
        }
        m_ = std::move(next);
        return S_OK;
    }
    // The device sends at once: the message is stored, read, in the sent folder, with the time
    // of sending as its delivery time.
    STDMETHODIMP SubmitMessage(ULONG flags) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!writable_) return MAPI_E_NO_ACCESS;
        if (m_.recipients.empty()) return MAPI_E_INVALID_PARAMETER;
        // The sent message is built as a separate copy, so the object is unchanged if storing it
        // fails.
        Message sent = m_;
        sent.folder = Folder::kSent;
        sent.flags = (sent.flags | MSGFLAG_READ | MSGFLAG_FROMME) & ~ULONG(MSGFLAG_UNSENT | MSGFLAG_SUBMIT);
        sent.delivery = NowFileTime();
        // With no id of its own the copy goes in as a new message, even when it was made from a
        // stored draft.
        sent.id = 0;
        HRESULT hr = store_->Add(&sent);
        if (FAILED(hr)) return hr;
        // A message that was already stored is deleted from its old folder only after the sent
        // copy has been added, so a failed Add leaves the draft in place.
        if (!new_) {
            size_t gone = 0;
            store_->Delete(m_.store, m_.folder, {m_.id}, &gone);
        }
        // From here the object stands for the sent message and is read-only: another
        // SubmitMessage, SaveChanges or SetProps gets MAPI_E_NO_ACCESS.
        m_ = std::move(sent);
        new_ = false;
        writable_ = false;
        return S_OK;
    }

private:
    // Compares just the fields that Apply can change, apart from the flags. A new settable
    // property must be added here as well, or changing it alone on a stored message would not be
    // written.
    static bool SameExceptFlags(const Message& a, const Message& b)
    {
        return a.subject == b.subject && a.body == b.body && a.sender_name == b.sender_name &&
               a.sender_address == b.sender_address && a.message_class == b.message_class && a.delivery == b.delivery;
    }

    // Puts one property into the given copy and never touches the store; SetProps decides
    // afterwards what to write.
    static SCODE Apply(const SPropValue& v, Message* m)
    {
        const ULONG id = PROP_ID(v.ulPropTag);
        // Identifiers and computed values are the store's; an entry id given back is ignored.
        if (id == PROP_ID(PR_ENTRYID)) return S_OK;
        if (id == PROP_ID(PR_PARENT_ENTRYID) || id == PROP_ID(PR_OBJECT_TYPE) || id == PROP_ID(PR_MESSAGE_SIZE) ||
            id == PROP_ID(PR_DISPLAY_TO))
            return MAPI_E_COMPUTED;
        if (id == PROP_ID(PR_MESSAGE_FLAGS)) {
            if (PROP_TYPE(v.ulPropTag) != PT_LONG) return MAPI_E_INVALID_TYPE;
            // The given value replaces all the flags. A caller that wants to mark a message read
            // must pass the other flags back with it.
            m->flags = ULONG(v.Value.l);
            return S_OK;
        }
        if (id == PROP_ID(PR_MESSAGE_DELIVERY_TIME) || id == PROP_ID(PR_CLIENT_SUBMIT_TIME)) {
            if (PROP_TYPE(v.ulPropTag) != PT_SYSTIME) return MAPI_E_INVALID_TYPE;
            // Joins the two halves into one 64-bit time: high 1 and low 2 give 0x100000002. Both
            // time properties set the same field, so the later one in a call wins.
            m->delivery = (uint64_t(v.Value.ft.dwHighDateTime) << 32) | v.Value.ft.dwLowDateTime;
            if (m->delivery > uint64_t(INT64_MAX)) return MAPI_E_BAD_VALUE;
            return S_OK;
        }
        std::u16string* field = id == PROP_ID(PR_SUBJECT)                ? &m->subject
                                : id == PROP_ID(PR_BODY)                 ? &m->body
                                : id == PROP_ID(PR_SENDER_NAME)          ? &m->sender_name
                                : id == PROP_ID(PR_SENDER_EMAIL_ADDRESS) ? &m->sender_address
                                : id == PROP_ID(PR_MESSAGE_CLASS)        ? &m->message_class
                                                                         : nullptr;
        if (!field) return MAPI_E_NO_SUPPORT;
        std::u16string text;
        if (!TextOf(v, &text)) return MAPI_E_INVALID_TYPE;
        // Subject and body have the larger limit; names, addresses and the message class share the
        // shorter one.
        bool long_text = field == &m->subject || field == &m->body;
        if (!IsStorableText(text, long_text ? kMaxTextChars : kMaxAddressChars)) return MAPI_E_STRING_TOO_LONG;
        *field = std::move(text);
        return S_OK;
    }

    // Guards m_, new_ and writable_, and is held across the store calls, so a save and a property
    // change on one object cannot interleave.
    std::mutex mu_;
    std::shared_ptr<MessageStore> store_;
    Message m_;
    bool new_;
    bool writable_;
};

}  // namespace

IMessage* NewMessage(std::shared_ptr<MessageStore> store, Message m, bool is_new, bool writable)
{
    return new (std::nothrow) MessageObject(std::move(store), std::move(m), is_new, writable);
}

}  // namespace plat::mapi
