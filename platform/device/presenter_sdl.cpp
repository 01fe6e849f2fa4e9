// The desktop window of the device server (SDL2): shows the framebuffer scaled to a
// comfortable size; the mouse is the pen, the keyboard's named keys are the phone's keys and
// what the keyboard types arrives as characters, whatever its layout.
//
// The window costs nothing while nothing happens: the server sleeps in poll() on the display
// connection and its wake pipe, and presents only the part of the frame that a process drew.
// Every event SDL takes, from the display or pushed by a thread of this process, passes the
// event filter, which keeps it for the server and wakes it.
//
// The frame is drawn without GL, into the window's own surface (shared memory with the display
// where it has it): a small screen scaled up needs no graphics processor, and a software GL
// would cost the server a hundred megabytes and a thread per processor.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "desktop_window.h"
#include "plat/text.h"
#include "region.h"
#include "winuser.h"

namespace plat::device {

namespace {

class SdlPresenter final : public Presenter {
public:
    ~SdlPresenter() override;
    int Fd() const override { return display_fd; }
    uint64_t FramesShown() const override { return frames; }
    void TakeInput(PresenterInput* input) override;
    void Present(const wire::Rect& damage, bool flash) override;

    SDL_Window* window = nullptr;
    SDL_Surface* source = nullptr;    // the framebuffer's pixels
    SDL_Surface* unscaled = nullptr;  // the frame in the window's pixel format, before scaling
    wire::FramebufferHeader fb{};
    int scale = 1;
    bool pen_down = false;
    bool flash_shown = false;
    int display_fd = -1;
    int wake_fd = -1;
    uint64_t frames = 0;
    std::mutex lock;
    std::vector<SDL_Event> events;  // under lock

private:
    // Draws the part `r` of the framebuffer (screen coordinates) on the window's surface.
    bool Draw(const wire::Rect& r, SDL_Surface* target);
};

// The keyboard's named keys as the phone's keys: F1/F2 soft keys, F3 TALK, F4 END, arrows,
// Enter, Backspace, Escape. Everything that types a character comes as text instead, so that
// no character arrives twice and every layout types what its keys say.
uint32_t VirtualKey(SDL_Keycode k)
{
    switch (k) {
    case SDLK_F1: return VK_F1;
    case SDLK_F2: return VK_F2;
    case SDLK_F3: return VK_F3;
    case SDLK_F4: return VK_F4;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    default: return 0;
    }
}

uint32_t PixelFormat(uint32_t bpp)
{
    if (bpp == 24) return SDL_PIXELFORMAT_BGR24;
    if (bpp == 32) return SDL_PIXELFORMAT_RGB888;
    return SDL_PIXELFORMAT_RGB565;
}

bool Kept(uint32_t type)
{
    switch (type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP: return true;
    default: return false;
    }
}

// Keeps the events the server uses and wakes it; SDL's own queue stays empty.
int Filter(void* data, SDL_Event* e)
{
    auto* p = static_cast<SdlPresenter*>(data);
    if (!Kept(e->type)) return 0;
    {
        std::lock_guard<std::mutex> guard(p->lock);
        p->events.push_back(*e);
    }
    if (p->wake_fd >= 0) {
        char c = 1;
        ssize_t r = write(p->wake_fd, &c, 1);
        (void)r;
    }
    return 0;
}

// The display connection's descriptor: readable when the display has events for the window.
// The display libraries are SDL's own dependencies, so their functions are looked up rather
// than linked. -1 for drivers without one (dummy, offscreen: their events are pushed).
int DisplayFd(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
    if (info.subsystem == SDL_SYSWM_X11) {
        using Fn = int (*)(Display*);
        if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "XConnectionNumber"))) return fn(info.info.x11.display);
    }
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
        using Fn = int (*)(wl_display*);
        if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "wl_display_get_fd"))) return fn(info.info.wl.display);
    }
    return -1;
}

bool HasWindowMemory()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver &&
           (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0);
}

bool PushesItsEvents()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0);
}

SdlPresenter::~SdlPresenter()
{
    SDL_SetEventFilter(nullptr, nullptr);
    if (unscaled) SDL_FreeSurface(unscaled);
    if (source) SDL_FreeSurface(source);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}

void SdlPresenter::TakeInput(PresenterInput* in)
{
    SDL_PumpEvents();  // the display's events pass the filter
    std::vector<SDL_Event> taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        taken.swap(events);
    }
    using Item = PresenterInput::Item;
    for (const SDL_Event& e : taken) {
        switch (e.type) {
        case SDL_QUIT: in->quit = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED)
                in->exposed = true;
            // A window of another size has a new surface, with nothing on it yet.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) in->lost = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                pen_down = true;
                in->items.push_back({Item::kPen, 0, e.button.x / scale, e.button.y / scale, {}});
            }
            break;
        case SDL_MOUSEMOTION:
            if (pen_down) in->items.push_back({Item::kPen, 1, e.motion.x / scale, e.motion.y / scale, {}});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && pen_down) {
                pen_down = false;
                in->items.push_back({Item::kPen, 2, e.button.x / scale, e.button.y / scale, {}});
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Held keys repeat as further presses.
            if (uint32_t vk = VirtualKey(e.key.keysym.sym))
                in->items.push_back({Item::kKey, int(vk), e.type == SDL_KEYUP, 0, {}});
            break;
        case SDL_TEXTINPUT: {
            // UTF-8, at most 31 bytes per event; control characters are the named keys' job.
            char text[sizeof e.text.text + 1] = {};
            SDL_memcpy(text, e.text.text, sizeof e.text.text);
            std::u16string chars;
            for (char16_t c : plat::Utf8ToWide(text))
                if (c >= 0x20 && c != 0x7F) chars.push_back(c);
            if (!chars.empty()) {
                if (!in->items.empty() && in->items.back().kind == Item::kText)
                    in->items.back().text += chars;
                else
                    in->items.push_back({Item::kText, 0, 0, 0, std::move(chars)});
            }
            break;
        }
        default: break;
        }
    }
}

bool SdlPresenter::Draw(const wire::Rect& r, SDL_Surface* target)
{
    SDL_Rect from{r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (scale == 1) {
        SDL_Rect to = from;
        return SDL_BlitSurface(source, &from, target, &to) == 0;
    }
    // Converted first and then scaled within one pixel format, where scaling is a plain copy.
    if (!unscaled || unscaled->format->format != target->format->format) {
        if (unscaled) SDL_FreeSurface(unscaled);
        unscaled = SDL_CreateRGBSurfaceWithFormat(0, int(fb.width), int(fb.height), target->format->BitsPerPixel,
                                                  target->format->format);
        if (!unscaled) return false;
        SDL_SetSurfaceBlendMode(unscaled, SDL_BLENDMODE_NONE);
    }
    SDL_Rect at = from;
    SDL_Rect to{from.x * scale, from.y * scale, from.w * scale, from.h * scale};
    return SDL_BlitSurface(source, &from, unscaled, &at) == 0 && SDL_BlitScaled(unscaled, &from, target, &to) == 0;
}

void SdlPresenter::Present(const wire::Rect& damage, bool flash)
{
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    const wire::Rect screen{0, 0, int32_t(fb.width), int32_t(fb.height)};
    // A flash that ends takes the frame's edges back: all of it is drawn again.
    const bool whole = flash != flash_shown || flash;
    const wire::Rect r = whole ? screen : Intersect(damage, screen);
    if (!Empty(r) && !Draw(r, target)) return;
    if (flash) {
        // A beep: the frame of the window lights up for a moment.
        const Uint32 colour = SDL_MapRGB(target->format, 255, 200, 0);
        const int t = 4 * scale, w = target->w, h = target->h;
        const SDL_Rect edges[4] = {{0, 0, w, t}, {0, h - t, w, t}, {0, 0, t, h}, {w - t, 0, t, h}};
        SDL_FillRects(target, edges, 4, colour);
    }
    flash_shown = flash;
    if (whole || Empty(r)) {
        // Nothing drawn: the window lost its picture on the display and shows it again.
        SDL_UpdateWindowSurface(window);
    } else {
        const SDL_Rect shown{r.left * scale, r.top * scale, (r.right - r.left) * scale, (r.bottom - r.top) * scale};
        SDL_UpdateWindowSurfaceRects(window, &shown, 1);
    }
    ++frames;
}

}  // namespace

std::unique_ptr<Presenter> OpenDesktopWindow(const wire::FramebufferHeader& fb, const uint8_t* pixels, int wake_fd)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "dorvane-device-server: no desktop window (%s); running headless\n", SDL_GetError());
        return nullptr;
    }
    auto p = std::make_unique<SdlPresenter>();
    p->fb = fb;
    p->wake_fd = wake_fd;
    // About 640 pixels high on the desktop.
    p->scale = fb.height < 480 ? 2 : 1;
    // The window's surface is memory shared with the display, not a GL texture, where the
    // driver has such memory (Wayland's has not: SDL backs its surface with a texture there).
    if (HasWindowMemory()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    p->window = SDL_CreateWindow("Dorvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(fb.width) * p->scale,
                                 int(fb.height) * p->scale, 0);
    if (p->window) {
        p->source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), int(fb.width), int(fb.height),
                                                       int(fb.bpp), int(fb.stride), PixelFormat(fb.bpp));
    }
    if (p->source) SDL_SetSurfaceBlendMode(p->source, SDL_BLENDMODE_NONE);
    bool ready = p->source && SDL_GetWindowSurface(p->window);
    if (ready) {
        p->display_fd = DisplayFd(p->window);
        if (p->display_fd < 0 && !PushesItsEvents()) {
            SDL_SetError("the video driver %s gives no descriptor to wait on", SDL_GetCurrentVideoDriver());
            ready = false;
        }
    }
    if (!ready) {
        std::fprintf(stderr, "dorvane-device-server: no desktop window (%s); running headless\n", SDL_GetError());
        return nullptr;
    }
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    SDL_SetEventFilter(Filter, p.get());
    SDL_StartTextInput();
    return p;
}

}  // namespace plat::device
