// The desktop window of the device server (SDL2): shows the framebuffer scaled to a
// comfortable size; the mouse is the pen, keyboard keys are the phone's keys.
#include <SDL2/SDL.h>

#include <cstdio>

#include "device_server.h"
#include "winuser.h"

namespace plat::device {

struct Presenter {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    wire::FramebufferHeader fb{};
    const uint8_t* pixels = nullptr;
    int scale = 1;
    bool pen_down = false;
};

namespace {

// Keyboard keys for the phone's keys: F1/F2 soft keys, F3 TALK, F4 END, arrows, Enter, and
// letters, digits and space for the programs' character keys.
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
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    default: break;
    }
    if (k >= SDLK_a && k <= SDLK_z) return uint32_t('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return uint32_t('0' + (k - SDLK_0));
    return 0;
}

uint32_t TextureFormat(uint32_t bpp)
{
    if (bpp == 24) return SDL_PIXELFORMAT_BGR24;
    if (bpp == 32) return SDL_PIXELFORMAT_RGB888;
    return SDL_PIXELFORMAT_RGB565;
}

}  // namespace

Presenter* CreatePresenter(const wire::FramebufferHeader& fb, const uint8_t* pixels)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "dorvane-device-server: no desktop window (%s); running headless\n", SDL_GetError());
        return nullptr;
    }
    auto* p = new Presenter;
    p->fb = fb;
    p->pixels = pixels;
    // About 640 pixels high on the desktop.
    p->scale = fb.height < 480 ? 2 : 1;
    p->window = SDL_CreateWindow("Dorvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(fb.width) * p->scale,
                                 int(fb.height) * p->scale, 0);
    if (p->window) p->renderer = SDL_CreateRenderer(p->window, -1, 0);
    if (p->renderer)
        p->texture = SDL_CreateTexture(p->renderer, TextureFormat(fb.bpp), SDL_TEXTUREACCESS_STREAMING, int(fb.width),
                                       int(fb.height));
    if (!p->texture) {
        std::fprintf(stderr, "dorvane-device-server: no desktop window (%s); running headless\n", SDL_GetError());
        DestroyPresenter(p);
        return nullptr;
    }
    return p;
}

void DestroyPresenter(Presenter* p)
{
    if (!p) return;
    if (p->texture) SDL_DestroyTexture(p->texture);
    if (p->renderer) SDL_DestroyRenderer(p->renderer);
    if (p->window) SDL_DestroyWindow(p->window);
    delete p;
    SDL_Quit();
}

void PresentFrame(Presenter* p, PresenterInput* in)
{
    if (!p) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: in->quit = true; break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                p->pen_down = true;
                in->pen.push_back({0, e.button.x / p->scale, e.button.y / p->scale});
            }
            break;
        case SDL_MOUSEMOTION:
            if (p->pen_down) in->pen.push_back({1, e.motion.x / p->scale, e.motion.y / p->scale});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && p->pen_down) {
                p->pen_down = false;
                in->pen.push_back({2, e.button.x / p->scale, e.button.y / p->scale});
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Held keys repeat as further presses.
            if (uint32_t vk = VirtualKey(e.key.keysym.sym)) in->keys.push_back({vk, e.type == SDL_KEYUP});
            break;
        default: break;
        }
    }
    SDL_UpdateTexture(p->texture, nullptr, p->pixels, int(p->fb.stride));
    SDL_RenderClear(p->renderer);
    SDL_RenderCopy(p->renderer, p->texture, nullptr, nullptr);
    SDL_RenderPresent(p->renderer);
}

}  // namespace plat::device
