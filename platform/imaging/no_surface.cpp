// Stand-in used while the build has no GDI: no DC has pixels.
#include "plat/surface.h"

namespace plat {

bool LockDCPixels(HDC, DCPixels*)
{
    return false;
}

void UnlockDCPixels(HDC) {}

}  // namespace plat
