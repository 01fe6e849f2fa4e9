/*
 * Finds the contact behind a phone number by binary search over sorted keys, so that the store is
 * asked just for ties and missing names. The first lookup after a Clear runs Build, which has the
 * source pass its contacts to Add, gives each number its key and sorts by it. A key holds no more
 * than the last seven digits of a long number, so Find confirms each hit with DigitsMatch. Names
 * and digits share one string, m_text, and are held as offsets into it.
 */
#include "CallerIndex.h"

#include <algorithm>

#include "ContactSummary.h"
#include "PoomContacts.h"
#include "QorStrings.h"

namespace {

// Digits from which a number is matched by its end.
constexpr size_t kSuffixDigits = 7;
// Digits of two numbers' ends that must agree.
constexpr size_t kMatchedDigits = 10;
// Keys of the numbers shorter than kSuffixDigits start here, above every seven digits' value.
constexpr uint64_t kShortKeys = 10000000;

size_t Significant(std::u16string_view digits)
{
    // Leading zeros do not count: "0301234" has six significant digits and so falls short of
    // kSuffixDigits. An empty or all-zero text has none.
    const size_t first = digits.find_first_not_of(u'0');
    return first == std::u16string_view::npos ? 0 : digits.size() - first;
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Whether a text is a number the phone matches by its digits: it has digits and no letters.
bool LooksLikeNumber(const WCHAR* text)
{
    bool digit = false;
    for (const WCHAR* p = text; *p; ++p) {
        if (IsDigit(*p))
            digit = true;
        else if ((*p >= u'A' && *p <= u'Z') || (*p >= u'a' && *p <= u'z') || *p > 0x7F)
            return false;
    }
    return digit;
}

}  // namespace

std::u16string CCallerIndex::Digits(const WCHAR* text)
{
    std::u16string digits;
    for (const WCHAR* p = text; p && *p; ++p)
        if (IsDigit(*p)) digits += *p;
    return digits;
}

bool CCallerIndex::DigitsMatch(std::u16string_view a, std::u16string_view b)
{
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const size_t sa = Significant(a), sb = Significant(b);
    if (sa < kSuffixDigits || sb < kSuffixDigits) return false;
    // "4915112345678" and "015112345678" have 13 and 11 significant digits, so ten are compared,
    // and both end in 5112345678. Shorter numbers such as "112" got past the test above by being
    // identical or not at all.
    const size_t n = std::min(kMatchedDigits, std::min(sa, sb));
    return a.substr(a.size() - n) == b.substr(b.size() - n);
}

uint64_t CCallerIndex::KeyOf(const WCHAR* digits, size_t length)
{
    const std::u16string_view d(digits, length);
    const bool suffix = Significant(d) >= kSuffixDigits;
    uint64_t key = 0;
    // "03012345678" gives 2345678, while "112" gives 10000112, out of reach of the suffix keys.
    // Numbers that DigitsMatch accepts share a key, which is what lets Find look at one run of
    // equal keys.
    for (size_t i = suffix ? length - kSuffixDigits : 0; i < length; ++i) key = key * 10 + uint64_t(d[i] - u'0');
    return suffix ? key : kShortKeys + key;
}

void CCallerIndex::Clear()
{
    m_built = false;
    m_contacts.clear();
    m_numbers.clear();
    m_text.clear();
    m_filedAs.clear();
}

void CCallerIndex::Add(const ContactSummary& c, void* context)
{
    auto* self = static_cast<CCallerIndex*>(context);
    // An id of 0 means "no contact" in Caller, so such an entry could not be reported.
    if (c.oid <= 0) return;
    std::u16string& text = self->m_text;
    // Offsets are kept because m_text grows with each contact and may move, which would leave
    // pointers dangling.
    const size_t index = self->m_contacts.size(), nameAt = text.size();
    if (c.pFirstName) text += c.pFirstName;
    if (c.pLastName && c.pLastName[0]) {
        if (text.size() > nameAt) text += u' ';
        text += c.pLastName;
    }
    self->m_contacts.push_back(Contact{c.oid, nameAt, text.size() - nameAt});
    for (const WCHAR* number :
         {c.pMobileTelephone, c.pHomeTelephone, c.pHome2Telephone, c.pHomeFax, c.pBusinessTelephone,
          c.pBusiness2Telephone, c.pBusinessFax, c.pPager, c.pCarTelephone}) {
        if (!number) continue;
        const size_t at = text.size();
        for (const WCHAR* p = number; *p; ++p)
            if (IsDigit(*p)) text += *p;
        if (text.size() == at) continue;
        self->m_numbers.push_back(Number{0, index, at, text.size() - at});
    }
}

void CCallerIndex::Build()
{
    Clear();
    if (m_source) m_source(&CCallerIndex::Add, this);
    for (Number& n : m_numbers) n.key = KeyOf(m_text.data() + n.digitsAt, n.digitsLength);
    std::sort(m_numbers.begin(), m_numbers.end(), [](const Number& a, const Number& b) { return a.key < b.key; });
    m_built = true;
}

std::u16string CCallerIndex::NameOf(size_t contact)
{
    const Contact& c = m_contacts[contact];
    if (c.nameLength) return m_text.substr(c.nameAt, c.nameLength);
    auto known = m_filedAs.find(c.oid);
    if (known != m_filedAs.end()) return known->second;
    // Without first and last name the phone names a contact as it is filed.
    CPoomContacts* store = CPoomContacts::Instance();
    WCHAR* fileAs = store ? store->GetPropertyByOid(POOM_FILEAS, c.oid) : nullptr;
    std::u16string name = fileAs ? fileAs : u"";
    CQorStrings::Instance()->Free(&fileAs);
    // An empty answer is kept too, so the store is asked once per contact until Clear.
    m_filedAs.emplace(c.oid, name);
    return name;
}

CCallerIndex::Caller CCallerIndex::Find(const WCHAR* number)
{
    Caller caller;
    if (!number || !LooksLikeNumber(number)) return caller;
    if (!m_built) Build();
    const std::u16string want = Digits(number);
    const uint64_t key = KeyOf(want.data(), want.size());
    auto first = std::lower_bound(m_numbers.begin(), m_numbers.end(), key,
                                  [](const Number& n, uint64_t k) { return n.key < k; });
    std::vector<size_t> found;
    for (auto it = first; it != m_numbers.end() && it->key == key; ++it)
        if (DigitsMatch(want, std::u16string_view(m_text).substr(it->digitsAt, it->digitsLength)))
            found.push_back(it->contact);
    if (found.empty()) return caller;
    std::sort(found.begin(), found.end());
    // Two matching numbers of one contact, such as home and home fax, are no tie and must not lead
    // to the store.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // The contact the source delivered first stands unless the store names another of those found.
    size_t chosen = found.front();
    if (found.size() > 1) {
        // Numbers of several contacts: the one the store finds first for it.
        CPoomContacts* store = CPoomContacts::Instance();
        const int index = store ? store->FindContactByName(number) : -1;
        IContact* item = index >= 1 ? store->GetItemAt(index) : nullptr;
        LONG oid = 0;
        if (item) {
            item->get_Oid(&oid);
            item->Release();
        }
        for (size_t i : found)
            if (m_contacts[i].oid == oid) chosen = i;
    }
    caller.oid = m_contacts[chosen].oid;
    caller.name = NameOf(chosen);
    return caller;
}
