// Built without SDL2: the server is always headless.
#include "device_server.h"

namespace plat::device {

Presenter* CreatePresenter(const wire::FramebufferHeader& fb, const uint8_t* pixels) { return nullptr; }
void DestroyPresenter(Presenter* p) {}
void PresentFrame(Presenter* p, PresenterInput* input) {}

}  // namespace plat::device
