// The device's clipboard: text set by one opener is read by the next, the clipboard is one
// opener's at a time, and every call made without opening it fails and keeps the caller's
// block.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include <windows.h>

#include "temp_device.h"

namespace {

HLOCAL Block(const std::u16string& text)
{
    HLOCAL mem = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, (text.size() + 1) * 2);
    std::memcpy(LocalLock(mem), text.data(), text.size() * 2);
    LocalUnlock(mem);
    return mem;
}

std::u16string Read()
{
    if (!OpenClipboard(nullptr)) return u"<not opened>";
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    std::u16string text = h ? std::u16string(static_cast<const char16_t*>(LocalLock(HLOCAL(h)))) : u"<none>";
    EXPECT_TRUE(CloseClipboard());
    return text;
}

TEST(Clipboard, TextSetIsReadBackUntilEmptied)
{
    plat::testing::TempDevice device;
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(u"<none>", Read());

    const std::u16string text = u"12 Elm Street\r\nSpringfield \u00e9";
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_NE(nullptr, SetClipboardData(CF_UNICODETEXT, Block(text)));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(text, Read());
    // Kept in the device: what another process opening it reads.
    std::ifstream file(device.dir() + "/clipboard.txt", std::ios::binary);
    EXPECT_EQ(std::streamoff(text.size() * 2), std::streamoff(file.seekg(0, std::ios::end).tellg()));

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(u"<none>", Read());
}

TEST(Clipboard, OneOpenerAtATimeAndNothingWithoutOpening)
{
    plat::testing::TempDevice device;
    HLOCAL mem = Block(u"kept");
    // Not open: every call fails, the block stays the caller's.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(nullptr, SetClipboardData(CF_UNICODETEXT, mem));
    EXPECT_EQ(DWORD(ERROR_CLIPBOARD_NOT_OPEN), GetLastError());
    EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "opened twice";
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    // Only text is held.
    EXPECT_EQ(nullptr, SetClipboardData(2, mem));
    EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
    EXPECT_NE(nullptr, SetClipboardData(CF_UNICODETEXT, mem));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(u"kept", Read());
}

}  // namespace
