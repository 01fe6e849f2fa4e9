// The contacts by their numbers, as History names its calls: which numbers are a contact's, the
// name a call gets, and a lookup after the contacts changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "CallerIndex.h"
#include "ContactSummary.h"
#include "QorStrings.h"

namespace {

struct Listed {
    LONG oid;
    const char16_t* first;
    const char16_t* last;
    const char16_t* mobile;
    const char16_t* work;
};

// The contacts the source gives, and how often it was read.
std::vector<Listed> g_listed;
int g_reads = 0;

WCHAR* Copy(const char16_t* text) { return text ? CQorStrings::Instance()->Duplicate(text) : nullptr; }

void VisitListed(void (*visit)(const ContactSummary&, void*), void* context)
{
    ++g_reads;
    for (const Listed& l : g_listed) {
        ContactSummary s;
        s.oid = l.oid;
        s.pFirstName = Copy(l.first);
        s.pLastName = Copy(l.last);
        s.pMobileTelephone = Copy(l.mobile);
        s.pBusinessTelephone = Copy(l.work);
        visit(s, context);
    }
}

class CallerIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reads = 0;
        g_listed = {
            {11, u"Ava", u"Brown", u"+1 (617) 555-0155", nullptr},
            {12, u"Mia", u"Anderson", u"+1 (604) 555-0153", u"+1 (604) 555-0174"},
            {13, u"Olle", nullptr, u"+46 8 555 123", nullptr},
            {14, nullptr, u"Voicemail", u"121", nullptr},
        };
    }
    std::u16string NameOf(const char16_t* number)
    {
        const CCallerIndex::Caller c = index_.Find(number);
        return c.oid ? c.name : u"(none)";
    }
    CCallerIndex index_{&VisitListed};
};

TEST_F(CallerIndexTest, ANumberIsTheContactsByItsDigitsOrItsLastTen)
{
    EXPECT_EQ(u"Ava Brown", NameOf(u"+1 (617) 555-0155"));
    EXPECT_EQ(u"Ava Brown", NameOf(u"+16175550155"));
    EXPECT_EQ(u"Ava Brown", NameOf(u"617-555-0155"));   // the last ten digits
    EXPECT_EQ(u"Ava Brown", NameOf(u"5550155"));        // seven digits, as many as it has
    EXPECT_EQ(u"Mia Anderson", NameOf(u"6045550174"));  // the work number
    EXPECT_EQ(u"Olle", NameOf(u"08555123"));            // leading zeros are not counted
    EXPECT_EQ(u"Voicemail", NameOf(u"121"));
    EXPECT_EQ(u"(none)", NameOf(u"+1 (617) 555-0156"));
    EXPECT_EQ(u"(none)", NameOf(u"0121"));    // short numbers match by all their digits only
    EXPECT_EQ(u"(none)", NameOf(u"555015"));  // six digits are not a number's end
    EXPECT_EQ(u"(none)", NameOf(u""));
    EXPECT_EQ(u"(none)", NameOf(u"Unknown"));
    EXPECT_EQ(u"(none)", NameOf(u"ava.brown@mail.example"));
    EXPECT_EQ(u"(none)", NameOf(nullptr));
    // The contacts are read once, at the first lookup.
    EXPECT_EQ(1, g_reads);
}

TEST_F(CallerIndexTest, TheContactsAreReadAgainAfterTheyChanged)
{
    EXPECT_EQ(u"Ava Brown", NameOf(u"+16175550155"));
    EXPECT_EQ(11, index_.Find(u"+16175550155").oid);
    g_listed[0].last = u"Sinclair";
    EXPECT_EQ(u"Ava Brown", NameOf(u"+16175550155"));  // until it is told
    index_.Clear();
    EXPECT_EQ(u"Ava Sinclair", NameOf(u"+16175550155"));
    g_listed.erase(g_listed.begin());
    index_.Clear();
    EXPECT_EQ(u"(none)", NameOf(u"+16175550155"));
    EXPECT_EQ(3, g_reads);
}

TEST_F(CallerIndexTest, DigitsMatchAsThePhoneMatchesCallers)
{
    EXPECT_TRUE(CCallerIndex::DigitsMatch(u"16175550155", u"6175550155"));
    EXPECT_TRUE(CCallerIndex::DigitsMatch(u"4916175550155", u"016175550155"));
    EXPECT_FALSE(CCallerIndex::DigitsMatch(u"16175550155", u"16175550156"));
    EXPECT_FALSE(CCallerIndex::DigitsMatch(u"123456", u"0123456"));
    EXPECT_FALSE(CCallerIndex::DigitsMatch(u"", u""));
    EXPECT_EQ(u"16175550155", CCallerIndex::Digits(u"+1 (617) 555-0155"));
}

}  // namespace
