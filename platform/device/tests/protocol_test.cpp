// The device protocol: every structure reads back as written, and damaged packets are refused.
#include <gtest/gtest.h>

#include "protocol.h"

using namespace plat::wire;

namespace {

// Packs a body under the fixed sequence number 7, which the header check below looks for. Unpack
// is told only the body's type, so a reply can be packed here under its request's type.
template <class Body>
std::vector<uint8_t> Bytes(uint32_t type, const Body& body)
{
    return Pack(type, 7, body).data();
}

// The values run in the order tid, owner, cls, title, rect, style, exstyle. The numbers outside
// the rect all differ, so two fields swapped in reading would show.
CreateWindowRequest SampleCreate()
{
    return CreateWindowRequest{3, 0x10012, u"ClassCheekGuard", u"Cheek Guard", Rect{0, 0, 240, 320}, 0x10000000, 8};
}

// The caller picks hwnd so that records in one list can be told apart. The field enabled is left
// at its default, which the list check below expects to be 1. The left edge of -1 shows whether
// the sign survives.
WindowRecord SampleRecord(uint64_t hwnd)
{
    WindowRecord w;
    w.hwnd = hwnd;
    w.owner = 0x10010;
    w.pid = 4242;
    w.tid = 4243;
    w.cls = u"Dialog";
    w.title = u"Phone - Incoming";
    w.rect = Rect{-1, 2, 300, 400};
    w.visible = 1;
    w.z = 2;
    w.fullscreen = 5;
    return w;
}

}  // namespace

TEST(Protocol, StructuresReadBackAsWritten)
{
    CreateWindowRequest create = SampleCreate();
    std::vector<uint8_t> packet = Bytes(kCreateWindow, create);
    // Reader gives the type and sequence number from the packet's head; Unpack then reads the body
    // from the same bytes.
    Reader head(packet);
    EXPECT_EQ(head.type(), uint32_t(kCreateWindow));
    EXPECT_EQ(head.seq(), 7u);
    CreateWindowRequest back;
    ASSERT_TRUE(Unpack(packet, &back));
    EXPECT_EQ(back.tid, 3u);
    EXPECT_EQ(back.owner, 0x10012u);
    EXPECT_EQ(back.cls, u"ClassCheekGuard");
    EXPECT_EQ(back.title, u"Cheek Guard");
    EXPECT_EQ(back.rect.right, 240);
    EXPECT_EQ(back.rect.bottom, 320);
    EXPECT_EQ(back.style, 0x10000000u);
    EXPECT_EQ(back.exstyle, 8u);

    // The checks look at the second record, which reads back right only if the first one used up
    // exactly its own bytes.
    ListWindowsRequest::Reply list{{SampleRecord(0x10010), SampleRecord(0x10014)}};
    ListWindowsRequest::Reply list_back;
    ASSERT_TRUE(Unpack(Bytes(kListWindows, list), &list_back));
    ASSERT_EQ(list_back.windows.size(), 2u);
    EXPECT_EQ(list_back.windows[1].hwnd, 0x10014u);
    EXPECT_EQ(list_back.windows[1].title, u"Phone - Incoming");
    EXPECT_EQ(list_back.windows[1].rect.left, -1);
    EXPECT_EQ(list_back.windows[1].fullscreen, 5u);
    EXPECT_EQ(list_back.windows[1].enabled, 1);

    // The data is nine bytes long, so it fills no whole number of 4-byte words, and the -2 tests a
    // negative lparam.
    SendEvent send{9, {0x10010, 0x4A, 1, -2, {1, 2, 3, 4, 5, 6, 7, 8, 0xFF}}};
    SendEvent send_back;
    ASSERT_TRUE(Unpack(Bytes(kEvSend, send), &send_back));
    EXPECT_EQ(send_back.token, 9u);
    EXPECT_EQ(send_back.message.lparam, -2);
    EXPECT_EQ(send_back.message.data, send.message.data);

    // The second name is empty: it must read back as empty without shifting the value of how that
    // follows it.
    StopRequest::Reply stopped{{{41, "Dialcore", kEndedItself}, {42, "", kEndedKilled}}};
    StopRequest::Reply stopped_back;
    ASSERT_TRUE(Unpack(Bytes(kStop, stopped), &stopped_back));
    ASSERT_EQ(stopped_back.ended.size(), 2u);
    EXPECT_EQ(stopped_back.ended[0].name, "Dialcore");
    EXPECT_EQ(stopped_back.ended[1].name, "");
    EXPECT_EQ(stopped_back.ended[1].how, kEndedKilled);

    // The 77 comes after a list of two rectangles, so it is right only if the list's count and
    // items were read exactly.
    ShowRequest::Reply shown{true, true, ActChange{0x10010, 5, 0x10014, 6}, {{0, 20, 240, 320}, {10, 0, 20, 20}}, 77};
    ShowRequest::Reply shown_back;
    ASSERT_TRUE(Unpack(Bytes(kShow, shown), &shown_back));
    EXPECT_TRUE(shown_back.found);
    EXPECT_TRUE(shown_back.was_visible);
    EXPECT_EQ(shown_back.act.new_fg, 0x10014u);
    EXPECT_EQ(shown_back.act.new_pid, 6);
    ASSERT_EQ(shown_back.vis.size(), 2u);
    EXPECT_EQ(shown_back.vis[0].top, 20);
    EXPECT_EQ(shown_back.vis[1].right, 20);
    EXPECT_EQ(shown_back.regions, 77u);
}

// A packet cut anywhere, or with bytes beyond its fields, is damage: nothing of it is taken.
TEST(Protocol, CutOrOverlongPacketsAreRefused)
{
    std::vector<uint8_t> packet = Bytes(kCreateWindow, SampleCreate());
    CreateWindowRequest back;
    // Starts at length 0 and stops one byte short of the whole packet, so cuts fall in the head,
    // in numbers and inside both strings.
    for (size_t n = 0; n < packet.size(); ++n) EXPECT_FALSE(Unpack(packet.data(), n, &back)) << "cut at " << n;
    // One byte more than the fields need: every field can be read, yet the packet must still be
    // refused.
    packet.push_back(0);
    EXPECT_FALSE(Unpack(packet, &back));
}

// Counts that claim more than the packet holds are refused before anything is made of them.
TEST(Protocol, CountsBeyondThePacketAreRefused)
{
    // Written by hand because Pack would write a true count. This one claims 4294967295
    // rectangles, while a single 4-byte value follows.
    Writer rects(kEvInvalidate, 0);
    rects.u64(0x10010).u32(0xFFFFFFFF).i32(1);
    InvalidateEvent ev;
    EXPECT_FALSE(Unpack(rects.data(), &ev));
    EXPECT_TRUE(ev.rects.empty());

    // The title claims a length of 1073741824, and the packet ends right after that number.
    Writer text(kSetText, 1);
    text.u64(0x10010).u32(1u << 30);
    SetTextRequest req;
    EXPECT_FALSE(Unpack(text.data(), &req));
    EXPECT_TRUE(req.title.empty());
}

// A request with a coordinate beyond the protocol's range, or a pen that is neither down, moving
// nor up, is not valid; the range's own ends are.
TEST(Protocol, ValuesBeyondTheirRangeAreNotValid)
{
    // Being constexpr, it can be used in the lambdas without a capture; a lambda with a capture
    // would not convert to the plain function pointer in Case.
    constexpr int32_t far = kMaxCoordinate;
    struct Case {
        const char* what;
        bool valid;
        bool (*check)();
    } cases[] = {
        {"a window at the range's ends", true,
         [] {
             return Valid(CreateWindowRequest{1, 0, u"C", u"T", Rect{-far, -far, far, far}, 0, 0});
         }},
        {"a window beyond its left", false,
         [] {
             // Only the left edge is out, by one, so the refusal rests on that edge alone.
             return Valid(CreateWindowRequest{1, 0, u"C", u"T", Rect{-far - 1, 0, 10, 10}, 0, 0});
         }},
        {"a window beyond its bottom", false,
         [] {
             return Valid(SetRectRequest{2, Rect{0, 0, 10, far + 1}});
         }},
        {"a drawing beyond its right", false,
         [] {
             return Valid(DrawingRequest{Rect{0, 0, INT32_MAX, 10}, false});
         }},
        {"a pen on the screen", true,
         [] {
             return Valid(InjectPenRequest{kPenMove, 239, 319});
         }},
        {"a pen at the range's end", true,
         [] {
             return Valid(InjectPenRequest{kPenUp, -far, far});
         }},
        {"a pen beyond it", false,
         [] {
             // This is the lowest 32-bit value plus 10, so subtracting more than 10 from it in 32
             // bits would overflow.
             return Valid(InjectPenRequest{kPenDown, -2147483638, 5});
         }},
        {"a pen of no kind", false,
         [] {
             return Valid(InjectPenRequest{3, 5, 5});
         }},
        {"a pen of a negative kind", false,
         [] {
             // Paired with the 3 above: a check against an upper limit alone would let -1 through.
             // The point 5,5 is in range in both, so the kind decides.
             return Valid(InjectPenRequest{-1, 5, 5});
         }},
        {"a request without coordinates", true,
         [] {
             return Valid(SetTextRequest{2, u"Title"});
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.valid, c.check()) << c.what;
}
