// The contact list's order and headings over a larger store with names that tie, differ only in
// case, run past the key length or are missing: in every name order each row sorts after the
// one before by the keys of the name order, compared pass by pass without regard to case, and
// no two headings are the same heading.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "ContactListView.h"
#include "ContactsWindowTest.h"
#include "QorStrings.h"
#include "TestContacts.h"

namespace {

using contactstest::AddContact;
using contactstest::ContactsWindowTest;
using contactstest::Field;

struct ComScope {
    ComScope() : started(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope()
    {
        if (started) CoUninitialize();
    }
    bool started;
};

class ContactListSortTest : public ContactsWindowTest {
protected:
    CContactListView& list() { return window_->ContactList(); }

    // The key of row i in a pass, as the name order defines it: a heading's own text ("..." last
    // of all), a contact's key of that pass.
    std::u16string Key(int i, int pass)
    {
        const QorListItem* item = list().GetItem(i);
        if (item->type == QOR_ITEM_HEADING) return std::u16string(item->text) == u"..." ? u"{" : item->text;
        WCHAR key[CONTACT_KEY_CHARS];
        list().FormatSortKey(key, list().ContactAt(i), pass);
        return key;
    }
    int Compare(int a, int b)
    {
        for (int pass = 0; pass < 3; ++pass)
            if (int c = _wcsicmp(Key(a, pass).c_str(), Key(b, pass).c_str())) return c;
        return 0;
    }
};

TEST_F(ContactListSortTest, EveryOrderSortsByItsKeysWithOneHeadingEach)
{
    ComScope com;
    const std::u16string firsts[] = {u"ann", u"Ann", u"ANN", u"bob", u"Émile", u"zoë", u"", u"Carl", u"carl"};
    const std::u16string lasts[] = {u"Brown", u"brown", u"Adams", u"", u"O'Neil", u"young", u"Young"};
    const std::u16string companies[] = {u"", u"Acme", u"ACME", u"acme tools", u"Zeta", u"Beta Ltd"};
    const std::u16string emails[] = {u"", u"a@x.example", u"A@x.example", u"z@x.example", u"bob@x.example"};
    std::mt19937 random(29);
    int added = 0;
    for (int i = 0; i < 120; ++i) {
        std::vector<Field> fields = {
            {&IContact::put_FirstName, firsts[random() % std::size(firsts)]},
            {&IContact::put_LastName, lasts[random() % std::size(lasts)]},
            {&IContact::put_CompanyName, companies[random() % std::size(companies)]},
            {&IContact::put_Email1Address, emails[random() % std::size(emails)]},
        };
        // Some names run past the key's length: they tie on what the key keeps.
        if (i % 17 == 0) fields[1].value = std::u16string(300, u'm') + char16_t(u'a' + i % 3);
        ASSERT_NE(-1, AddContact(fields));
        ++added;
    }
    Start("qvga", "portrait", VIEW_CONTACTS);
    for (int order : {SORT_FIRST_NAME, SORT_LAST_NAME, SORT_EMAIL, SORT_COMPANY}) {
        SCOPED_TRACE(order);
        window_->Options()->sortOrder = DWORD(order);
        list().Reload();
        int contacts = 0;
        std::vector<std::u16string> headings;
        for (int i = 0; i < list().GetCount(); ++i) {
            const QorListItem* item = list().GetItem(i);
            if (item->type == QOR_ITEM_HEADING) {
                for (const std::u16string& h : headings) {
                    EXPECT_NE(0, _wcsicmp(h.c_str(), item->text)) << "row " << i;
                }
                headings.push_back(item->text);
            } else {
                ++contacts;
            }
            if (i > 0) {
                EXPECT_LE(Compare(i - 1, i), 0) << "row " << i;
            }
        }
        EXPECT_EQ(added, contacts);
        EXPECT_FALSE(headings.empty());
    }
}

}  // namespace
