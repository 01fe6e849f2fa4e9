// The desktop window as a person uses it: what the keyboard types arrives as characters, a
// beep shows, and the window shows the screen pixel for pixel, a new frame only when a process
// drew.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "desktop_server.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/text.h"
#include "program_scenario.h"
#include "sent_messages.h"
#include "sms_store.h"
#include "temp_device.h"
#include "wait.h"

namespace {

using plat::testing::WaitFor;

// What the display sends when a key is pressed and released: its key events and, when it
// types, the text it types between them.
void Key(SDL_Keycode sym, const char* text = nullptr, Uint16 mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError();
    if (text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        SDL_strlcpy(t.text.text, text, sizeof t.text.text);
        ASSERT_GE(SDL_PushEvent(&t), 0) << SDL_GetError();
    }
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError();
}

// Text an input method composed and then committed, with no key of its own.
void Composed(const char* text)
{
    SDL_Event t{};
    t.type = SDL_TEXTEDITING;
    SDL_strlcpy(t.edit.text, text, sizeof t.edit.text);
    ASSERT_GE(SDL_PushEvent(&t), 0);
    t = SDL_Event{};
    t.type = SDL_TEXTINPUT;
    SDL_strlcpy(t.text.text, text, sizeof t.text.text);
    ASSERT_GE(SDL_PushEvent(&t), 0);
}

// Types ASCII text the way a US keyboard sends it: each character's key (with shift where it
// takes one) and the character typed.
void TypeAscii(const std::string& text)
{
    for (char c : text) {
        const char one[2] = {c, 0};
        const bool shifted = (c >= 'A' && c <= 'Z') || std::string("+()?!:\"").find(c) != std::string::npos;
        if (shifted) Key(SDLK_LSHIFT);
        const char* base = c == '+' ? "=" : c == '(' ? "9" : c == ')' ? "0" : c == '?' ? "/" : nullptr;
        const SDL_Keycode sym = base ? SDL_Keycode(*base) : SDL_Keycode(c >= 'A' && c <= 'Z' ? c + 32 : c);
        Key(sym, one, shifted ? KMOD_LSHIFT : KMOD_NONE);
    }
}

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desktop_->ok()) << desktop_->error(); }
    void TearDown() override
    {
        if (HWND w = FindWindowW(u"ComposerWindow", nullptr)) PostMessageW(w, WM_QUIT, 0, 0);
        WaitFor([] { return !FindWindowW(u"ComposerWindow", nullptr); });
        desktop_.reset();
    }
    std::vector<plat::mapi::Message> Sent() { return plat::testing::SentMessages(); }
    // A window of class `cls` over the whole screen, painted by `proc` until `painted` holds,
    // with the desktop window at rest after showing it; null (and the test failed) otherwise.
    HWND PaintedWindow(const char16_t* cls, WNDPROC proc, const std::function<bool(HWND)>& painted)
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = cls;
        EXPECT_NE(0, RegisterClassW(&wc));
        HWND w = CreateWindowExW(0, cls, u"Painted", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        if (!w || !plat::testing::PumpUntil([&] { return painted(w); })) {
            ADD_FAILURE() << "the window was not painted";
            return nullptr;
        }
        plat::ListWindows();  // the server has taken the notice of the drawing
        if (!WaitFor([this] { return desktop_->server().WindowAtRest(); })) {
            ADD_FAILURE() << "the window kept showing frames";
            return nullptr;
        }
        return w;
    }

    plat::testing::TempDevice device_;
    std::unique_ptr<plat::testing::DesktopServer> desktop_ = std::make_unique<plat::testing::DesktopServer>();
};

}  // namespace

// An international number and a sentence with marks and letters of other scripts, typed at the
// window into the message composer, as keyboards of several layouts and an input method send
// them: every character arrives once, and the message goes to the number with its +.
TEST_F(DesktopWindow, TypedTextArrivesAsCharactersWhateverTheLayout)
{
    std::u16string line = u"-service \"SMS\" -to \"\"";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"tmail.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    ASSERT_TRUE(WaitFor([] {
        HWND w = FindWindowW(u"ComposerWindow", nullptr);
        return w && GetForegroundWindow() == w && plat::WaitInputIdle(w, 1000);
    })) << "the composer did not come to the front";

    const std::string number = "+1 (617) 555-0155";
    TypeAscii(number);
    Key(SDLK_RETURN);  // on to the message
    TypeAscii(number + ", ");
    // A Spanish layout: the key of the inverted question mark, a dead accent and then e.
    Key(SDLK_EQUALS, "\xC2\xBF");
    TypeAscii("qu");
    Key(SDLK_QUOTE);
    Key(SDLK_e, "\xC3\xA9");
    TypeAscii(" tal? ");
    Composed("\xE4\xBD\xA0\xE5\xA5\xBD");  // an input method's two characters at once
    Key(SDLK_F1);                          // Send

    ASSERT_TRUE(WaitFor([this] { return Sent().size() == 1; })) << "nothing was sent";
    const auto sent = Sent();
    EXPECT_EQ(u"+1 (617) 555-0155, \u00BFqu\u00E9 tal? \u4F60\u597D", sent[0].subject);
    ASSERT_EQ(1u, sent[0].recipients.size());
    EXPECT_EQ(u"+1 (617) 555-0155", sent[0].recipients[0].address);
}

// A beep is in the sound log, with its type and process, and lights up the window's frame.
TEST_F(DesktopWindow, ABeepIsLoggedAndFlashesTheFrame)
{
    const uint64_t frames = desktop_->server().PresentedFrames();
    ASSERT_TRUE(MessageBeep(MB_ICONHAND));
    EXPECT_TRUE(WaitFor([this] { return desktop_->server().FlashedBeeps() == 1; })) << "the frame did not flash";
    EXPECT_GT(desktop_->server().PresentedFrames(), frames);
    EXPECT_EQ(plat::RecordedBeeps(), std::vector<UINT>{MB_ICONHAND});
    std::vector<plat::SoundEvent> beeps;
    for (const auto& e : plat::SoundEvents())
        if (e.beep) beeps.push_back(e);
    ASSERT_EQ(1u, beeps.size());
    EXPECT_EQ(int(GetCurrentProcessId()), beeps[0].pid);
    EXPECT_TRUE(plat::PlayingSounds().empty()) << "a beep does not go on sounding";
}

int g_paints = 0;

LRESULT CALLBACK PaintingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(g_paints % 2 ? RGB(200, 40, 40) : RGB(40, 40, 200));
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    ++g_paints;
    return 0;
}

// At rest the window shows nothing new, however often the server is asked something; a
// process that draws gets its frame shown.
TEST_F(DesktopWindow, ShowsAFrameOnlyWhenAProcessDrew)
{
    HWND w = PaintedWindow(u"PaintingWindow", PaintingProc, [](HWND) { return g_paints > 0; });
    ASSERT_TRUE(w);
    auto& server = desktop_->server();
    const uint64_t rest = server.PresentedFrames();
    for (int i = 0; i < 50; ++i) {
        plat::ListWindows();
        GetForegroundWindow();
    }
    EXPECT_TRUE(server.WindowAtRest());
    EXPECT_EQ(rest, server.PresentedFrames()) << "frames were shown with nothing drawn";
    const int paints = g_paints;
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    EXPECT_EQ(paints + 1, g_paints);
    EXPECT_TRUE(WaitFor([&] { return server.PresentedFrames() > rest; })) << "the drawing was not shown";
    EXPECT_TRUE(WaitFor([&] { return server.WindowAtRest(); }));

    // Drawing the same pixels again changes nothing to show.
    const uint64_t shown = server.PresentedFrames();
    g_paints += 1;  // the colour of the last paint once more
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    plat::ListWindows();
    EXPECT_TRUE(WaitFor([&] { return server.WindowAtRest(); }));
    EXPECT_EQ(shown, server.PresentedFrames()) << "a frame was shown with nothing changed";

    // An animation drawn on one DC is shown while the DC is held.
    HDC dc = GetDC(w);
    ASSERT_TRUE(dc);
    for (COLORREF c : {RGB(0, 160, 0), RGB(160, 160, 0), RGB(0, 160, 160)}) {
        const uint64_t before = server.PresentedFrames();
        HBRUSH brush = CreateSolidBrush(c);
        RECT r{0, 0, 240, 320};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EXPECT_TRUE(WaitFor([&] { return server.PresentedFrames() > before; })) << "a step was not shown";
    }
    ReleaseDC(w, dc);
    EXPECT_TRUE(WaitFor([&] { return server.WindowAtRest(); }));
    DestroyWindow(w);
    UnregisterClassW(u"PaintingWindow", nullptr);
}

namespace {

bool g_stripes = false;

LRESULT CALLBACK StripesProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(8, 4, 248)};
    for (int i = 0; i < 5; ++i) {
        RECT r{i * 48, 0, i * 48 + 48, 320};
        HBRUSH brush = CreateSolidBrush(colours[i]);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    SetPixel(dc, 7, 9, RGB(255, 255, 0));  // one pixel of its own
    EndPaint(hwnd, &ps);
    g_stripes = true;
    return 0;
}

SDL_Window* DesktopSdlWindow()
{
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && SDL_strcmp(SDL_GetWindowTitle(w), "Dorvane") == 0) return w;
    return nullptr;
}

}  // namespace

// The window shows the screen as it is, each of its pixels a square of two by two, drawn into
// the window's own surface without GL.
TEST_F(DesktopWindow, ShowsTheScreenPixelForPixelWithoutGL)
{
    HWND w =
        PaintedWindow(u"StripesWindow", StripesProc, [](HWND w) { return g_stripes && plat::testing::Painted(w); });
    ASSERT_TRUE(w);

    SDL_Window* window = DesktopSdlWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(0u, SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    EXPECT_EQ(nullptr, SDL_GetRenderer(window));
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    ASSERT_TRUE(shown);
    ASSERT_EQ(480, shown->w);
    ASSERT_EQ(640, shown->h);
    // Both sides in RGB565, the screen's own pixels: the window widens each channel its way.
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 240; ++x) {
            uint32_t rgb = 0;
            ASSERT_TRUE(plat::ReadScreenPixel(x, y, &rgb));
            const uint32_t want = ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    Uint32 pixel = 0;
                    const auto* at = static_cast<const uint8_t*>(shown->pixels) + (2 * y + dy) * shown->pitch +
                                     (2 * x + dx) * shown->format->BytesPerPixel;
                    std::memcpy(&pixel, at, shown->format->BytesPerPixel);
                    Uint8 r = 0, g = 0, b = 0;
                    SDL_GetRGB(pixel, shown->format, &r, &g, &b);
                    const uint32_t got = uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | uint32_t(b >> 3);
                    if (got != want && !wrong++)
                        first = std::to_string(2 * x + dx) + "," + std::to_string(2 * y + dy) + ": " +
                                std::to_string(got) + " for " + std::to_string(want);
                }
            }
        }
    }
    EXPECT_EQ(0, wrong) << "first at " << first;
    uint32_t dot = 0;
    ASSERT_TRUE(plat::ReadScreenPixel(7, 9, &dot));
    EXPECT_EQ(0xF8FC00u, dot);
    DestroyWindow(w);
    UnregisterClassW(u"StripesWindow", nullptr);
}
