// The contacts the program has loaded, by their numbers, so that the history names each call by
// the contact its number belongs to without asking the store call by call. A number is a
// contact's as the phone matches callers: the same digits, or at least seven digits each (after
// leading zeros) whose last ten, or as many as the shorter has, agree. When the numbers of two
// contacts match, the store decides which one the phone means.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

struct ContactSummary;

class CCallerIndex {
public:
    struct Caller {
        LONG oid = 0;  // 0: no contact has the number
        std::u16string name;
    };
    // A source of contacts: calls `visit` once for each (see VisitListedContacts).
    using Source = void (*)(void (*visit)(const ContactSummary& contact, void* context), void* context);

    explicit CCallerIndex(Source source) : m_source(source) {}

    // The contacts changed: they are read again at the next lookup.
    void Clear();
    // The contact of a number and the name the phone gives it (first and last name, else how it
    // is filed); no contact for an empty number or one without digits.
    Caller Find(const WCHAR* number);

    // The digits of a text, in order.
    static std::u16string Digits(const WCHAR* text);
    // Whether two numbers' digits name the same line (see above).
    static bool DigitsMatch(const std::u16string& a, const std::u16string& b);

private:
    struct Contact {
        LONG oid;
        std::u16string name;  // empty: the contact has no first or last name
    };
    void Build();
    static void Add(const ContactSummary& contact, void* self);
    std::u16string NameOf(size_t contact);

    Source m_source;
    bool m_built = false;
    std::vector<Contact> m_contacts;
    // Digits to the contact (index in m_contacts) that has them, and their last seven digits
    // to those contacts, for the numbers with seven digits or more.
    std::unordered_multimap<std::u16string, size_t> m_exact;
    std::unordered_multimap<std::u16string, std::pair<size_t, std::u16string>> m_suffix;
};
