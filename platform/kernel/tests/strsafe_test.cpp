// The bounded text copy: what each buffer size and source gives, and that nothing is written
// outside the buffer.
#include <gtest/gtest.h>

#include <string>

#include "strsafe.h"
#include "windows.h"

namespace {

TEST(SafeStringCopy, CopiesWhatFitsAndSaysWhenItCut)
{
    struct Case {
        const WCHAR* source;
        size_t chars;
        HRESULT result;
        std::u16string text;  // the buffer's text afterwards
    } cases[] = {
        {u"abc", 8, S_OK, u"abc"},
        {u"abc", 4, S_OK, u"abc"},  // just fits with its terminator
        {u"abcdef", 4, STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
        {u"abc", 1, STRSAFE_E_INSUFFICIENT_BUFFER, u""},
        {u"", 1, S_OK, u""},
        {nullptr, 8, S_OK, u""},  // a null source is an empty text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        WCHAR buffer[10];
        for (WCHAR& ch : buffer) ch = u'x';
        EXPECT_EQ(StringCchCopyW(buffer, c.chars, c.source), c.result);
        EXPECT_EQ(std::u16string(buffer), c.text);
        // Nothing beyond the buffer it was given.
        for (size_t i = c.chars; i < 10; ++i) EXPECT_EQ(buffer[i], u'x') << i;
    }
}

TEST(SafeStringCopy, RefusesNoBufferWithoutWriting)
{
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(StringCchCopyW(buffer, 0, u"abc"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(StringCchCopyW(nullptr, 4, u"abc"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(buffer, size_t(STRSAFE_MAX_CCH) + 1, u"abc"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(buffer[0], u'x');
    // A size taken from a negative count is refused too.
    const int negative = -1;
    EXPECT_EQ(StringCchCopyW(buffer, size_t(negative), u"abc"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(buffer[0], u'x');
}

}  // namespace
