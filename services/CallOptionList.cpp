#include "CallOptionList.h"

#include <cstring>
#include <new>

#include "PoomContacts.h"
#include "QorUtils.h"
#include "StateNotifications.h"

namespace {

// A ringer-off window from..to holds the hour; a window passing midnight wraps, and one that
// starts where it ends never holds.
bool HourInWindow(DWORD hour, DWORD from, DWORD to)
{
    if (from < to) return from <= hour && hour < to;
    if (from > to) return hour >= from || hour < to;
    return false;
}

// The caller's categories, read from the contacts store once per evaluation when a category
// rule first needs them.
class CallerCategories {
public:
    explicit CallerCategories(const CallerInfo* caller) : m_caller(caller) {}
    bool Contains(const WCHAR* rule_text)
    {
        if (!m_caller || !IsValidContactOid(m_caller->oid)) return false;
        if (!m_read) {
            m_read = true;
            CPoomContacts* contacts = CPoomContacts::Instance();
            m_valid = contacts && contacts->GetCategories(m_text, m_caller->oid);
            TerminateRecordText(m_text);
        }
        if (!m_valid) return false;
        WCHAR name[CALLOPTION_TEXT_CHARS];
        RecordTextCopy(name, rule_text, CALLOPTION_TEXT_CHARS);
        return CategoriesContain(m_text, name);
    }

private:
    const CallerInfo* m_caller;
    bool m_read = false;
    bool m_valid = false;
    WCHAR m_text[CALLER_TEXT_CHARS] = {};
};

bool IsDuplicate(const CallOption* a, const CallOption* b)
{
    if (a->kind != b->kind) return false;
    switch (a->kind) {
    case CO_RingerOffTime: return a->from_hour == b->from_hour && a->to_hour == b->to_hour;
    case CO_PhoneOffBusy: return true;
    case CO_AllowContactNever:
    case CO_AllowContactAlways: return a->oid == b->oid;
    case CO_AllowCategoryNever:
    case CO_AllowCategoryAlways: return RecordTextCompare(a->text, b->text, CALLOPTION_TEXT_CHARS) == 0;
    default: return false;
    }
}

}  // namespace

CallOption* InitCallOption(CallOption* option)
{
    if (!option) return option;
    memset(option, 0, sizeof(*option));
    option->kind = CO_PhoneOffBusy;
    return option;
}

void CopyCallOption(CallOption* destination, const CallOption* source)
{
    if (!destination || !source || destination == source) return;
    memcpy(destination, source, sizeof(*destination));
}

CCallOptionList::CCallOptionList(CQorStrings* strings) : m_options(0, 8), m_strings(strings) {}

CCallOptionList::~CCallOptionList() { DestroyRecordList<CallOption>(m_options); }

bool CCallOptionList::TakeLoaded(void* context, const BYTE* bytes)
{
    CCallOptionList* self = static_cast<CCallOptionList*>(context);
    CallOption* option = new (std::nothrow) CallOption();
    if (!option) return false;
    memcpy(option, bytes, sizeof(*option));
    TerminateRecordText(option->text);
    if (self->m_options.Add(option) != S_OK) {
        delete option;
        return false;
    }
    return true;
}

int CCallOptionList::Load()
{
    ClearRecordList<CallOption>(m_options);
    return LoadRecordFile(CALLOPTIONS_FILE, sizeof(CallOption), &CCallOptionList::TakeLoaded, this);
}

void CCallOptionList::Evaluate(const CallerInfo* caller, DWORD* flags) const
{
    if (!flags) return;
    *flags |= RINGFLAG_RING;
    const LONG caller_oid = caller ? caller->oid : -1;
    const bool is_contact = IsValidContactOid(caller_oid);

    SYSTEMTIME now = {};
    GetLocalTime(&now);

    CallerCategories categories(caller);
    // An ignoring rule holds against later ringer-off rules; only an always-allow rule lifts it.
    bool ignored = false;
    for (int i = 0; i < GetCount(); ++i) {
        const CallOption* rule = GetAt(i);
        if (!rule) continue;
        switch (rule->kind) {
        case CO_RingerOffTime:
            if (HourInWindow(now.wHour, rule->from_hour, rule->to_hour)) {
                Trace(TEXT("turning ringer off because of CO_RingerOffTime call option"));
                *flags |= RINGFLAG_MUTE;
            }
            break;
        case CO_PhoneOffBusy:
            if (IsCalendarBusy() == 1) {
                Trace(TEXT("ignoring call because of CO_PhoneOffBusy call option"));
                *flags = 0;
                ignored = true;
            }
            break;
        case CO_AllowContactNever:
            if (is_contact && static_cast<LONG>(rule->oid) == caller_oid) {
                Trace(TEXT("ignoring call because of CO_AllowContactNever call option"));
                *flags = 0;
                return;
            }
            break;
        case CO_AllowCategoryNever:
            if (categories.Contains(rule->text)) {
                Trace(TEXT("ignoring call because of CO_AllowCategoryNever call option"));
                *flags = 0;
                ignored = true;
            }
            break;
        case CO_AllowContactAlways:
            if (is_contact && static_cast<LONG>(rule->oid) == caller_oid) {
                Trace(TEXT("allowing call because of CO_AllowContactAlways call option"));
                *flags |= RINGFLAG_RING;
                ignored = false;
            }
            break;
        case CO_AllowCategoryAlways:
            if (categories.Contains(rule->text)) {
                Trace(TEXT("allowing call because of CO_AllowCategoryAlways call option"));
                *flags |= RINGFLAG_RING;
                ignored = false;
            }
            break;
        default: break;
        }
    }
    if (ignored) *flags = 0;
}

int CCallOptionList::MatchCategory(const CallerInfo* caller, const CallOption* rule) const
{
    if (!rule) return 0;
    CallerCategories categories(caller);
    return categories.Contains(rule->text) ? 1 : 0;
}

int CCallOptionList::Add(const CallOption* option)
{
    if (!option) return REC_REFUSED;
    // A contact rule without a contact would match every caller that is not in the contacts.
    if ((option->kind == CO_AllowContactNever || option->kind == CO_AllowContactAlways) &&
        !IsValidContactOid(static_cast<LONG>(option->oid)))
        return REC_REFUSED;
    for (int i = 0; i < GetCount(); ++i) {
        const CallOption* other = GetAt(i);
        if (other && IsDuplicate(other, option)) {
            Trace(TEXT("call option item already in call option list"));
            return REC_REFUSED;
        }
    }
    CallOption* copy = new (std::nothrow) CallOption();
    if (!copy) return REC_REFUSED;
    InitCallOption(copy);
    CopyCallOption(copy, option);
    TerminateRecordText(copy->text);
    int result = InsertOrdered(copy);
    if (result == REC_REFUSED) delete copy;
    return result;
}

int CCallOptionList::InsertOrdered(CallOption* option)
{
    if (!option) return REC_REFUSED;
    if (option->kind == CO_AllowCategoryAlways) return InsertAt(option, GetCount());
    int index = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CallOption* other = GetAt(i);
        if (other && other->kind == option->kind + 1) {
            index = i;
            break;
        }
    }
    return InsertAt(option, index);
}

int CCallOptionList::InsertAt(CallOption* option, int index)
{
    if (!option || index < 0 || index > GetCount()) return REC_REFUSED;
    if (m_options.Add(option) != S_OK) return REC_REFUSED;
    m_options.Move(GetCount() - 1, index);
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

int CCallOptionList::Remove(CallOption* option)
{
    if (!option) return REC_REFUSED;
    int before = GetCount();
    m_options.Remove(option);
    if (GetCount() != before - 1) return REC_REFUSED;
    int result = Save() ? REC_SAVED : REC_KEPT_UNSAVED;
    delete option;
    return result;
}

int CCallOptionList::Save()
{
    int saved = SaveRecordArray(CALLOPTIONS_FILE, sizeof(CallOption), m_options);
    if (saved == RECFILE_WRITE_FAILED) Trace(TEXT("trouble writing file %s"), CALLOPTIONS_FILE);
    if (saved != RECFILE_SAVED) return 0;
    BumpDialrulesChanged();
    return 1;
}

void CCallOptionList::BumpDialrulesChanged() { BumpChangeCounter(CALLOPTIONS_COUNTER); }
