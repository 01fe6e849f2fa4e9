// The contacts the program has loaded, by their numbers, so that the history names each call by
// the contact its number belongs to without asking the store call by call. A number is a
// contact's as the phone matches callers: the same digits, or at least seven digits each (after
// leading zeros) whose last ten, or as many as the shorter has, agree. When the numbers of two
// contacts match, the store decides which one the phone means.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <cstdint>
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
    static bool DigitsMatch(std::u16string_view a, std::u16string_view b);

private:
    struct Contact {
        LONG oid;
        size_t nameAt, nameLength;  // in m_text; no length: no first or last name
    };
    // A number of a contact: its digits in m_text, and the key it is found by (its last seven
    // digits for a number of seven or more, else all its digits, apart).
    struct Number {
        uint64_t key;
        size_t contact;  // index in m_contacts
        size_t digitsAt, digitsLength;
    };
    void Build();
    static void Add(const ContactSummary& contact, void* self);
    static uint64_t KeyOf(const WCHAR* digits, size_t length);
    std::u16string NameOf(size_t contact);

    Source m_source;
    bool m_built = false;
    std::vector<Contact> m_contacts;
    std::vector<Number> m_numbers;                       // by key, once built
    std::u16string m_text;                               // the digits and names, one after the other
    std::unordered_map<LONG, std::u16string> m_filedAs;  // names of contacts without either name
};
