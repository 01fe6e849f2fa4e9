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

size_t Significant(const std::u16string& digits)
{
    const size_t first = digits.find_first_not_of(u'0');
    return first == std::u16string::npos ? 0 : digits.size() - first;
}

// Whether a text is a number the phone matches by its digits: it has digits and no letters.
bool LooksLikeNumber(const WCHAR* text)
{
    bool digit = false;
    for (const WCHAR* p = text; *p; ++p) {
        if (*p >= u'0' && *p <= u'9')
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
        if (*p >= u'0' && *p <= u'9') digits += *p;
    return digits;
}

bool CCallerIndex::DigitsMatch(const std::u16string& a, const std::u16string& b)
{
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const size_t sa = Significant(a), sb = Significant(b);
    if (sa < kSuffixDigits || sb < kSuffixDigits) return false;
    const size_t n = std::min(kMatchedDigits, std::min(sa, sb));
    return a.compare(a.size() - n, n, b, b.size() - n, n) == 0;
}

void CCallerIndex::Clear()
{
    m_built = false;
    m_contacts.clear();
    m_exact.clear();
    m_suffix.clear();
}

void CCallerIndex::Add(const ContactSummary& c, void* context)
{
    auto* self = static_cast<CCallerIndex*>(context);
    if (c.oid <= 0) return;
    std::u16string name = c.pFirstName ? c.pFirstName : u"";
    if (c.pLastName && c.pLastName[0]) name += (name.empty() ? u"" : u" ") + std::u16string(c.pLastName);
    const size_t index = self->m_contacts.size();
    self->m_contacts.push_back(Contact{c.oid, name});
    for (const WCHAR* number :
         {c.pMobileTelephone, c.pHomeTelephone, c.pHome2Telephone, c.pHomeFax, c.pBusinessTelephone,
          c.pBusiness2Telephone, c.pBusinessFax, c.pPager, c.pCarTelephone}) {
        std::u16string digits = Digits(number);
        if (digits.empty()) continue;
        if (Significant(digits) >= kSuffixDigits)
            self->m_suffix.emplace(digits.substr(digits.size() - kSuffixDigits), std::make_pair(index, digits));
        self->m_exact.emplace(std::move(digits), index);
    }
}

void CCallerIndex::Build()
{
    Clear();
    if (m_source) m_source(&CCallerIndex::Add, this);
    m_built = true;
}

std::u16string CCallerIndex::NameOf(size_t contact)
{
    Contact& c = m_contacts[contact];
    if (c.name.empty()) {
        // Without first and last name the phone names a contact as it is filed.
        CPoomContacts* store = CPoomContacts::Instance();
        WCHAR* fileAs = store ? store->GetPropertyByOid(POOM_FILEAS, c.oid) : nullptr;
        if (fileAs) c.name = fileAs;
        CQorStrings::Instance()->Free(&fileAs);
    }
    return c.name;
}

CCallerIndex::Caller CCallerIndex::Find(const WCHAR* number)
{
    Caller caller;
    if (!number || !LooksLikeNumber(number)) return caller;
    if (!m_built) Build();
    const std::u16string want = Digits(number);
    std::vector<size_t> found;
    auto exact = m_exact.equal_range(want);
    for (auto it = exact.first; it != exact.second; ++it) found.push_back(it->second);
    if (Significant(want) >= kSuffixDigits) {
        auto near = m_suffix.equal_range(want.substr(want.size() - kSuffixDigits));
        for (auto it = near.first; it != near.second; ++it)
            if (DigitsMatch(want, it->second.second)) found.push_back(it->second.first);
    }
    if (found.empty()) return caller;
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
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
