#include "CallOptionList.h"

#include <strsafe.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "QorUtils.h"
#include "StateNotifications.h"

namespace {

// A ringer-off window from..to holds the hour; a window passing midnight wraps, and one that
// starts where it ends never holds.
bool HourInWindow(DWORD hour, DWORD from, DWORD to)
{
    from = CallOptionHour(from);
    to = CallOptionHour(to);
    if (from < to) return from <= hour && hour < to;
    if (from > to) return hour >= from || hour < to;
    return false;
}

// A category rule's name as the caller's category names are compared with it.
std::u16string_view CategoryKey(const CallOption* rule)
{
    return std::u16string_view(rule->text, RecordTextLength(rule->text, CALLOPTION_TEXT_CHARS - 1));
}

void TakeOption(CallOption& option) { TerminateRecordText(option.text); }

bool IsDuplicate(const CallOption* a, const CallOption* b)
{
    if (a->kind != b->kind) return false;
    switch (a->kind) {
    case CO_RingerOffTime:
        return CallOptionHour(a->from_hour) == CallOptionHour(b->from_hour) &&
               CallOptionHour(a->to_hour) == CallOptionHour(b->to_hour);
    case CO_PhoneOffBusy: return true;
    case CO_AllowContactNever:
    case CO_AllowContactAlways: return a->oid == b->oid;
    case CO_AllowCategoryNever:
    case CO_AllowCategoryAlways: return RecordTextCompare(a->text, b->text, CALLOPTION_TEXT_CHARS) == 0;
    default: return false;
    }
}

}  // namespace

// The rules that can apply, by what they depend on: positions in list order.
struct CCallOptionList::Index {
    static const int kHours = 24;
    std::vector<int> byHour[kHours];  // ringer-off windows holding each hour
    std::vector<int> timed;           // every ringer-off window
    std::vector<int> busy;
    std::vector<std::pair<LONG, int>> contacts;  // sorted
    // The category rules by the hash of their names; the names are kept one after another in
    // names.
    struct Category {
        size_t hash;
        int position;
        uint32_t offset, length;
        bool operator<(const Category& other) const
        {
            return hash != other.hash ? hash < other.hash : position < other.position;
        }
    };
    std::u16string names;
    std::vector<Category> categories;   // sorted
    int firstCategory = INT_MAX;        // the position of the first category rule
    std::vector<DWORD> kinds;           // of every rule, by position
    mutable std::vector<int> applying;  // Evaluate's own, kept for its memory

    // Files the rule at position (the rules come in list order, each once).
    void Add(const CallOption& rule, int position)
    {
        kinds.push_back(rule.kind);
        switch (rule.kind) {
        case CO_RingerOffTime:
            timed.push_back(position);
            for (DWORD hour = 0; hour < kHours; ++hour)
                if (HourInWindow(hour, rule.from_hour, rule.to_hour)) byHour[hour].push_back(position);
            break;
        case CO_PhoneOffBusy: busy.push_back(position); break;
        case CO_AllowContactNever:
        case CO_AllowContactAlways: contacts.emplace_back(static_cast<LONG>(rule.oid), position); break;
        case CO_AllowCategoryNever:
        case CO_AllowCategoryAlways: {
            const std::u16string_view key = CategoryKey(&rule);
            // An empty name matches no category.
            if (!key.empty()) {
                categories.push_back({std::hash<std::u16string_view>()(key), position,
                                      static_cast<uint32_t>(names.size()), static_cast<uint32_t>(key.size())});
                names.append(key);
                firstCategory = std::min(firstCategory, position);
            }
            break;
        }
        default: break;  // ignored
        }
    }
    // Once every rule is filed.
    void Finish()
    {
        std::sort(contacts.begin(), contacts.end());
        std::sort(categories.begin(), categories.end());
    }

    static void Append(std::vector<int>& out, const std::vector<int>& more)
    {
        out.insert(out.end(), more.begin(), more.end());
    }
    // The positions filed under key in a sorted table.
    template <class Key>
    static void AppendMatches(std::vector<int>& out, const std::vector<std::pair<Key, int>>& table, const Key& key)
    {
        auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const std::pair<Key, int>& e, const Key& k) { return e.first < k; });
        for (; it != table.end() && it->first == key; ++it) out.push_back(it->second);
    }
    void AppendCategory(std::vector<int>& out, std::u16string_view name) const
    {
        const size_t hash = std::hash<std::u16string_view>()(name);
        auto it = std::lower_bound(categories.begin(), categories.end(), Category{hash, -1, 0, 0});
        for (; it != categories.end() && it->hash == hash; ++it)
            if (std::u16string_view(names).substr(it->offset, it->length) == name) out.push_back(it->position);
    }
};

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

CCallOptionList::CCallOptionList(CQorStrings* strings)
    : m_options({{offsetof(CallOption, text), CALLOPTION_TEXT_CHARS}}), m_strings(strings),
      m_index(std::make_unique<Index>())
{
}

CCallOptionList::~CCallOptionList() = default;

RecordLoadResult CCallOptionList::Load()
{
    // The rules are filed while each is in the cache.
    std::unique_ptr<Index> index;
    try {
        index = std::make_unique<Index>();
    } catch (const std::bad_alloc&) {
        return RECFILE_READ_FAILED;
    }
    const RecordLoadResult result = m_options.Load(
        CALLOPTIONS_FILE, [&](size_t count) { index->kinds.reserve(count); },
        [&](CallOption& option, int position) {
            TakeOption(option);
            index->Add(option, position);
        });
    m_readFailed = result == RECFILE_READ_FAILED;
    if (m_readFailed) Trace(TEXT("cannot read %s: nothing is saved until it reads again"), CALLOPTIONS_FILE);
    try {
        if (index->kinds.size() == size_t(GetCount()) && !index->kinds.empty()) {
            index->Finish();
            m_index = std::move(index);
            return result;
        }
    } catch (const std::bad_alloc&) {
        m_options.Clear();
        m_readFailed = true;
    }
    // The rules the list kept (the file could not be opened), none, or none left when memory
    // ran out: the index follows them.
    Reindex();
    return m_readFailed ? RECFILE_READ_FAILED : result;
}

void CCallOptionList::Reindex()
{
    try {
        auto index = std::make_unique<Index>();
        m_options.ForEach([&](const CallOption& rule, int position) { index->Add(rule, position); });
        index->Finish();
        m_index = std::move(index);
    } catch (const std::bad_alloc&) {
        // Without an index no rule applies: the list is emptied to match it.
        m_options.Clear();
        m_index = std::make_unique<Index>();
        m_readFailed = true;
    }
}

void CCallOptionList::Evaluate(const CallerInfo* caller, DWORD* flags, CCallerContact* contact) const
{
    if (!flags) return;
    *flags |= RINGFLAG_RING;
    const LONG caller_oid = caller ? caller->oid : -1;

    // The rules that apply to this caller now, in list order; the others change nothing.
    const Index& index = *m_index;
    std::vector<int>& applying = index.applying;
    applying.clear();
    // The caller's first never-allow rule ends the evaluation: what only the rules after it
    // depend on (the clock, the calendar, the contact's categories) is not read.
    int end = GetCount();
    const bool isContact = IsValidContactOid(caller_oid);
    if (isContact) {
        Index::AppendMatches(applying, index.contacts, caller_oid);
        for (int i : applying)
            if (index.kinds[i] == CO_AllowContactNever) end = std::min(end, i);
    }
    auto anyBefore = [end](const std::vector<int>& positions) { return !positions.empty() && positions[0] <= end; };
    if (anyBefore(index.timed)) {
        SYSTEMTIME now = {};
        GetLocalTime(&now);
        Index::Append(applying, index.byHour[CallOptionHour(now.wHour)]);
    }
    if (anyBefore(index.busy) && IsCalendarBusy()) Index::Append(applying, index.busy);
    if (isContact && index.firstCategory <= end) {
        CCallerContact own;
        const WCHAR* categories = (contact ? contact : &own)->Categories(caller);
        if (categories) {
            const WCHAR* cursor = categories;
            WCHAR piece[CALLER_TEXT_CHARS];
            while (NextCategoryName(cursor, piece)) index.AppendCategory(applying, std::u16string_view(piece));
        }
    }
    std::sort(applying.begin(), applying.end());
    applying.erase(std::unique(applying.begin(), applying.end()), applying.end());

    // An ignoring rule holds against later ringer-off rules; only an always-allow rule lifts it.
    bool ignored = false;
    for (int i : applying) {
        switch (index.kinds[i]) {
        case CO_RingerOffTime:
            Trace(TEXT("turning ringer off because of CO_RingerOffTime call option"));
            *flags |= RINGFLAG_MUTE;
            break;
        case CO_PhoneOffBusy:
            Trace(TEXT("ignoring call because of CO_PhoneOffBusy call option"));
            *flags = 0;
            ignored = true;
            break;
        case CO_AllowContactNever:
            Trace(TEXT("ignoring call because of CO_AllowContactNever call option"));
            *flags = 0;
            return;
        case CO_AllowCategoryNever:
            Trace(TEXT("ignoring call because of CO_AllowCategoryNever call option"));
            *flags = 0;
            ignored = true;
            break;
        case CO_AllowContactAlways:
            Trace(TEXT("allowing call because of CO_AllowContactAlways call option"));
            *flags |= RINGFLAG_RING;
            ignored = false;
            break;
        case CO_AllowCategoryAlways:
            Trace(TEXT("allowing call because of CO_AllowCategoryAlways call option"));
            *flags |= RINGFLAG_RING;
            ignored = false;
            break;
        default: break;
        }
    }
    if (ignored) *flags = 0;
}

bool CCallOptionList::MatchCategory(const CallerInfo* caller, const CallOption* rule) const
{
    CCallerContact contact;
    const WCHAR* categories = rule ? contact.Categories(caller) : nullptr;
    if (!categories) return false;
    WCHAR name[CALLOPTION_TEXT_CHARS];
    StringCchCopyW(name, CALLOPTION_TEXT_CHARS, rule->text);
    return CategoriesContain(categories, name);
}

RecordResult CCallOptionList::Add(const CallOption* option)
{
    if (!option) return REC_REFUSED;
    // A contact rule without a contact would match every caller that is not in the contacts.
    if ((option->kind == CO_AllowContactNever || option->kind == CO_AllowContactAlways) &&
        !IsValidContactOid(static_cast<LONG>(option->oid)))
        return REC_REFUSED;
    bool duplicate = false;
    m_options.ForEach([&](const CallOption& other, int) { duplicate = duplicate || IsDuplicate(&other, option); });
    if (duplicate) {
        Trace(TEXT("call option item already in call option list"));
        return REC_REFUSED;
    }
    CallOption* copy = new (std::nothrow) CallOption();
    if (!copy) return REC_REFUSED;
    InitCallOption(copy);
    CopyCallOption(copy, option);
    TerminateRecordText(copy->text);
    RecordResult result = InsertOrdered(copy);
    if (result == REC_REFUSED) delete copy;
    return result;
}

RecordResult CCallOptionList::InsertOrdered(CallOption* option)
{
    if (!option) return REC_REFUSED;
    if (option->kind == CO_AllowCategoryAlways) return InsertAt(option, GetCount());
    const std::vector<DWORD>& kinds = m_index->kinds;
    const auto next = std::find(kinds.begin(), kinds.end(), option->kind + 1);
    return InsertAt(option, next == kinds.end() ? 0 : static_cast<int>(next - kinds.begin()));
}

RecordResult CCallOptionList::InsertAt(CallOption* option, int index)
{
    if (!option || index < 0 || index > GetCount()) return REC_REFUSED;
    if (!m_options.Append(option)) return REC_REFUSED;
    m_options.Move(GetCount() - 1, index);
    Reindex();
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

RecordResult CCallOptionList::Remove(CallOption* option)
{
    if (!m_options.Remove(option)) return REC_REFUSED;
    Reindex();
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

bool CCallOptionList::Save()
{
    if (m_readFailed) {
        // The file holds more than this list knows of.
        Trace(TEXT("not writing %s: it could not be read"), CALLOPTIONS_FILE);
        return false;
    }
    RecordSaveResult saved = m_options.Save(CALLOPTIONS_FILE);
    if (saved == RECFILE_WRITE_FAILED) Trace(TEXT("trouble writing file %s"), CALLOPTIONS_FILE);
    if (saved != RECFILE_SAVED) return false;
    BumpDialrulesChanged();
    return true;
}

void CCallOptionList::BumpDialrulesChanged() { BumpChangeCounter(CALLOPTIONS_COUNTER); }
