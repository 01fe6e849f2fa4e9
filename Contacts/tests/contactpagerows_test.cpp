// The rows of the contact's page for the numbers and addresses a contact has, and what each
// row shows, read from the contacts store of a device in this process.
#include <gtest/gtest.h>
#include <windows.h>

#include <pimstore.h>

#include <string>
#include <vector>

#include "DlgContactDetails.h"
#include "PoomContacts.h"
#include "QorBitmap.h"
#include "QorScrollList.h"
#include "TestContacts.h"
#include "plat/device.h"
#include "plat/server.h"
#include "device_test.h"

namespace {

using contactstest::Field;

// Saves contacts into the store and checks what a details page object makes of them. Add turns
// field lists into a stored contact and gives back its folder index; Rows points the page at such
// an index, loads the contact, builds the list and reads the row kinds back. The page keeps what
// it loaded, so checks of labels, values or the title concern the contact last passed to Rows. The
// fixture holds the contacts instance from SetUp to TearDown.
class ContactPageRows : public plat::testing::DeviceTest {
protected:
    ContactPageRows() : DeviceTest({.screen = "qvga"}) {}
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only returns from that function; the macro stops
        // here too, before the contacts instance is asked for.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        poom_ = CPoomContacts::Instance();
        ASSERT_NE(nullptr, poom_);
    }
    void TearDown() override
    {
        // The contacts instance and the lists' shared data go before the base class tears down,
        // the reverse of the order in SetUp.
        CPoomContacts::Release();
        QorScrollListReleaseShared();
        DeviceTest::TearDown();
    }
    // The contact's 1-based folder index.
    int Add(const std::vector<Field>& fields)
    {
        const LONG oid = contactstest::AddContact(fields);
        return poom_->IndexOfOid(oid);
    }
    // The kinds of the page's rows for the contact at that index.
    static std::vector<UINT32> Rows(CDlgContactDetails& page, int index)
    {
        page.SetItemIndex(index);
        std::vector<UINT32> kinds;
        // A failed load gives an empty vector, which matches no expected list, since each of those
        // ends with the More Info row.
        if (!page.LoadContact()) return kinds;
        page.BuildList();
        CQorScrollList& list = page.List();
        for (int i = 0; i < list.GetCount(); ++i) {
            QorListItem* item = list.GetItem(i);
            kinds.push_back(item && item->userData ? *static_cast<UINT32*>(item->userData) : 0);
            // More Info has a command of its own and the other rows share one. This is EXPECT
            // because the ASSERT macros cannot be used in a function that returns a value.
            EXPECT_EQ(kinds.back() == DETAILS_ROW_MOREINFO ? UINT(IDC_DETAILS_MOREINFO) : UINT(IDC_DETAILS_ROW),
                      item->commandId);
        }
        return kinds;
    }

    CPoomContacts* poom_ = nullptr;
};

TEST_F(ContactPageRows, EachNumberAndAddressGetsARowInTheFixedOrderAndMoreInfoComesLast)
{
    CDlgContactDetails page(1);
    struct Case {
        const char* what;
        std::vector<Field> fields;
        std::vector<UINT32> rows;
    } cases[] = {
        {"only a mobile number",
         {{&IContact::put_FirstName, u"Mo"}, {&IContact::put_MobileTelephoneNumber, u"555 0100"}},
         {DETAILS_ROW_MOBILE, DETAILS_ROW_SMS, DETAILS_ROW_MOREINFO}},
        {"only an e-mail address",
         {{&IContact::put_FirstName, u"Em"}, {&IContact::put_Email1Address, u"em@example.org"}},
         {DETAILS_ROW_EMAIL, DETAILS_ROW_MOREINFO}},
        {"no numbers", {{&IContact::put_FirstName, u"Nora"}}, {DETAILS_ROW_MOREINFO}},
        {"numbers given in another order",
         {{&IContact::put_FirstName, u"Olga"},
          {&IContact::put_Email3Address, u"o3@example.org"},
          {&IContact::put_CarTelephoneNumber, u"555 0112"},
          {&IContact::put_HomeFaxNumber, u"555 0106"},
          {&IContact::put_BusinessTelephoneNumber, u"555 0108"}},
         {DETAILS_ROW_HOMEFAX, DETAILS_ROW_WORK, DETAILS_ROW_CAR, DETAILS_ROW_EMAIL3, DETAILS_ROW_MOREINFO}},
    };
    // One page serves all cases, so a rebuild must replace the earlier rows: the first case gives
    // three, and the second must then give two, not five. Contacts of earlier cases stay in the
    // store, hence the index looked up from the new oid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int index = Add(c.fields);
        ASSERT_GT(index, 0);
        EXPECT_EQ(c.rows, Rows(page, index));
        EXPECT_EQ(0, page.List().GetSelection());
    }
}

TEST_F(ContactPageRows, RowsShowTheirLabelAndValueAndTheSmsRowTheMobileNumber)
{
    CDlgContactDetails page(1);
    const int index = Add({{&IContact::put_FirstName, u"Pat"},
                           {&IContact::put_MobileTelephoneNumber, u"+1 555 0100"},
                           {&IContact::put_PagerNumber, u"+1 555 0111"},
                           {&IContact::put_Email2Address, u"pat@example.org"}});
    // Besides checking the rows, this call loads the contact that RowLabel and RowValue read
    // below.
    ASSERT_EQ((std::vector<UINT32>{DETAILS_ROW_MOBILE, DETAILS_ROW_SMS, DETAILS_ROW_PAGER, DETAILS_ROW_EMAIL2,
                                   DETAILS_ROW_MOREINFO}),
              Rows(page, index));
    struct Shown {
        UINT32 kind;
        const char16_t* label;
        const char16_t* value;
    } shown[] = {
        {DETAILS_ROW_MOBILE, u"Mobile", u"+1 555 0100"}, {DETAILS_ROW_SMS, u"SMS", u"+1 555 0100"},
        {DETAILS_ROW_PAGER, u"Pager", u"+1 555 0111"},   {DETAILS_ROW_EMAIL2, u"E-mail2", u"pat@example.org"},
        {DETAILS_ROW_MOREINFO, u"More Info", u""},       {99, u"", u""},
    };
    // Kind 99 is not among the rows built above and must give an empty label and value.
    for (const Shown& s : shown) {
        EXPECT_EQ(std::u16string(s.label), page.RowLabel(s.kind)) << s.kind;
        EXPECT_EQ(std::u16string(s.value), page.RowValue(s.kind)) << s.kind;
    }
}

TEST_F(ContactPageRows, AVeryLongNameAndADamagedPictureStillMakeAPage)
{
    CDlgContactDetails page(0);
    const std::u16string longName(1000, u'W');
    const int index = Add({{&IContact::put_FirstName, longName}, {&IContact::put_MobileTelephoneNumber, u"555"}});
    ASSERT_GT(index, 0);
    // A picture stream that is no picture.
    IContact* contact = poom_->GetItemAt(index);
    ASSERT_NE(nullptr, contact);
    const char junk[] = "\x89PNG\r\n\x1a\n broken";
    // The bytes begin with the PNG signature but no valid chunk follows, so looking at the
    // signature alone would not reject them.
    contactstest::SetPicture(contact, std::vector<uint8_t>(junk, junk + sizeof junk));
    contact->Release();

    EXPECT_EQ((std::vector<UINT32>{DETAILS_ROW_MOBILE, DETAILS_ROW_SMS, DETAILS_ROW_MOREINFO}), Rows(page, index));
    EXPECT_EQ(nullptr, page.Contact().pPicture);
    // Fatal, because the comparison below would read through a null pointer.
    ASSERT_NE(nullptr, page.Contact().pFirstName);
    EXPECT_EQ(longName, page.Contact().pFirstName);
    // The title is drawn into the title bar, cut at its edge.
    CQorBitmap buffer;
    ASSERT_EQ(S_OK, buffer.CreateSized(nullptr, 240, 320, FALSE, TRUE, FALSE, 16));
    const RECT client{0, 0, 240, 320};
    // No pixels are compared; the check is that drawing 1000 wide letters into a 240 pixel bitmap
    // returns.
    page.DrawTitle(&buffer, client, client);
}

TEST_F(ContactPageRows, NoContactAtTheIndexBuildsNothing)
{
    CDlgContactDetails page(1);
    // Indices start at 1, so 0 and -1 lie below the first contact, and 100000 lies far past the
    // end, as this test adds none.
    for (int index : {0, -1, 100000}) {
        page.SetItemIndex(index);
        EXPECT_EQ(0, page.LoadContact()) << index;
        EXPECT_TRUE(page.HeaderPicture().IsEmpty());
    }
}

}  // namespace
