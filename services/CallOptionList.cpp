#include "CallOptionList.h"

#include <strsafe.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>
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

// A category rule's name as the caller's category names are compared with it: at most this
// many characters.
const size_t kCategoryChars = CALLOPTION_TEXT_CHARS - 1;

std::u16string_view CategoryKey(const CallOption* rule)
{
    return std::u16string_view(rule->text, RecordTextLength(rule->text, kCategoryChars));
}

// The kinds as the index keeps them, in a byte: every kind from 0xFF on is 0xFF, which names no
// kind.
const DWORD kOtherKinds = 0xFF;
uint8_t KindByte(DWORD kind) { return static_cast<uint8_t>(std::min(kind, kOtherKinds)); }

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
    // The ringer-off windows holding each hour: those of hour h are hourPositions from
    // hourStart[h] to hourStart[h + 1].
    std::vector<int> hourStart, hourPositions;
    int firstTimed = INT_MAX;  // the position of the first ringer-off window
    std::vector<int> busy;
    std::vector<std::pair<LONG, int>> contacts;  // by object id, then position
    // The category rules by the hash of their names (RecordTextHash), then position; a rule's
    // name is read from the list.
    struct Category {
        uint32_t hash;
        int position;
    };
    std::vector<Category> categories;
    int firstCategory = INT_MAX;        // the position of the first category rule
    std::vector<uint8_t> kinds;         // of every rule, by position (KindByte)
    mutable std::vector<int> applying;  // Evaluate's own, kept for its memory
    // The ringer-off windows while the rules are filed: position, hours (bit h: hour h).
    std::vector<std::pair<int, uint32_t>> timed;

    // Room for count rules; memory not used is not touched.
    void Reserve(size_t count)
    {
        kinds.reserve(count);
        timed.reserve(count);
        contacts.reserve(count);
        categories.reserve(count);
    }
    // Files the rule at position (the rules come in list order, each once).
    void Add(const CallOption& rule, int position)
    {
        kinds.push_back(KindByte(rule.kind));
        switch (rule.kind) {
        case CO_RingerOffTime: {
            uint32_t hours = 0;
            for (DWORD hour = 0; hour < kHours; ++hour)
                if (HourInWindow(hour, rule.from_hour, rule.to_hour)) hours |= 1u << hour;
            timed.emplace_back(position, hours);
            firstTimed = std::min(firstTimed, position);
            break;
        }
        case CO_PhoneOffBusy: busy.push_back(position); break;
        case CO_AllowContactNever:
        case CO_AllowContactAlways: contacts.emplace_back(static_cast<LONG>(rule.oid), position); break;
        case CO_AllowCategoryNever:
        case CO_AllowCategoryAlways: {
            const std::u16string_view key = CategoryKey(&rule);
            // An empty name matches no category.
            if (!key.empty()) {
                categories.push_back({RecordTextHash(key), position});
                firstCategory = std::min(firstCategory, position);
            }
            break;
        }
        default: break;  // ignored
        }
    }
    // What Finish can use as spare room: this many 64-bit numbers.
    size_t SpareNeeded() const { return std::max(contacts.size(), categories.size()); }
    // Once every rule is filed; spare: room for SpareNeeded() numbers, or null.
    void Finish(uint64_t* spare)
    {
        std::vector<uint64_t> own;
        if (!spare) {
            own.resize(SpareNeeded());
            spare = own.data();
        }
        static_assert(sizeof(contacts[0]) == sizeof(uint64_t) && sizeof(Category) == sizeof(uint64_t));
        // Stable: the rules of one key stay in list order.
        SortRecordsByKey(
            contacts.data(), contacts.size(),
            [](const std::pair<LONG, int>& c) { return static_cast<uint32_t>(c.first) ^ 0x80000000u; },
            reinterpret_cast<std::pair<LONG, int>*>(spare));
        SortRecordsByKey(
            categories.data(), categories.size(), [](const Category& c) { return c.hash; },
            reinterpret_cast<Category*>(spare));
        hourStart.assign(kHours + 1, 0);
        for (const auto& t : timed)
            for (uint32_t hours = t.second; hours; hours &= hours - 1) ++hourStart[std::countr_zero(hours) + 1];
        for (int h = 0; h < kHours; ++h) hourStart[h + 1] += hourStart[h];
        hourPositions.resize(size_t(hourStart[kHours]));
        std::vector<int> at(hourStart.begin(), hourStart.end() - 1);
        for (const auto& t : timed)
            for (uint32_t hours = t.second; hours; hours &= hours - 1)
                hourPositions[size_t(at[std::countr_zero(hours)]++)] = t.first;
        timed = {};
    }

    // The positions of the ringer-off windows holding the hour.
    void AppendHour(std::vector<int>& out, DWORD hour) const
    {
        out.insert(out.end(), hourPositions.begin() + hourStart[hour], hourPositions.begin() + hourStart[hour + 1]);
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
    // The positions of the category rules of the name, whose names are read from rules.
    void AppendCategory(std::vector<int>& out, std::u16string_view name, const RecordStore<CallOption>& rules) const
    {
        const uint32_t hash = RecordTextHash(name);
        auto it = std::lower_bound(categories.begin(), categories.end(), hash,
                                   [](const Category& c, uint32_t h) { return c.hash < h; });
        for (; it != categories.end() && it->hash == hash; ++it)
            if (rules.TextEquals(it->position, 0, name, kCategoryChars)) out.push_back(it->position);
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
    : m_options({{offsetof(CallOption, text), CALLOPTION_TEXT_CHARS, true}}), m_strings(strings),
      m_index(std::make_unique<Index>())
{
}

CCallOptionList::~CCallOptionList() = default;

RecordLoadResult CCallOptionList::Load()
{
    // The rules are filed while each is in the cache.
    const auto scratch = m_options.HoldScratch();
    std::unique_ptr<Index> index;
    try {
        index = std::make_unique<Index>();
    } catch (const std::bad_alloc&) {
        return RECFILE_READ_FAILED;
    }
    const RecordLoadResult result = m_options.Load(
        CALLOPTIONS_FILE, [&](size_t count) { index->Reserve(count); },
        [&](CallOption& option, int position) {
            TakeOption(option);
            index->Add(option, position);
        });
    m_readFailed = result == RECFILE_READ_FAILED;
    if (m_readFailed) Trace(TEXT("cannot read %s: nothing is saved until it reads again"), CALLOPTIONS_FILE);
    try {
        if (index->kinds.size() == size_t(GetCount()) && !index->kinds.empty()) {
            // The sorts work in the memory the read used.
            index->Finish(m_options.ScratchFor<uint64_t>(index->SpareNeeded()));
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
        index->Finish(nullptr);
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
    if (index.firstTimed <= end) {
        SYSTEMTIME now = {};
        GetLocalTime(&now);
        index.AppendHour(applying, CallOptionHour(now.wHour));
    }
    if (!index.busy.empty() && index.busy[0] <= end && IsCalendarBusy()) Index::Append(applying, index.busy);
    if (isContact && index.firstCategory <= end) {
        CCallerContact own;
        const WCHAR* categories = (contact ? contact : &own)->Categories(caller);
        if (categories) {
            const WCHAR* cursor = categories;
            WCHAR piece[CALLER_TEXT_CHARS];
            while (NextCategoryName(cursor, piece))
                index.AppendCategory(applying, std::u16string_view(piece), m_options);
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
    // Before the first rule of the next kind; first when there is none.
    const DWORD next = option->kind + 1;
    int at = -1;
    if (next < kOtherKinds) {
        const std::vector<uint8_t>& kinds = m_index->kinds;
        const auto found = std::find(kinds.begin(), kinds.end(), static_cast<uint8_t>(next));
        if (found != kinds.end()) at = static_cast<int>(found - kinds.begin());
    } else {
        m_options.ForEach([&](const CallOption& rule, int position) {
            if (at < 0 && rule.kind == next) at = position;
        });
    }
    return InsertAt(option, at < 0 ? 0 : at);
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
