// Platform-internal: the resources of the program, compiled from its .rc script at build time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../windef.h"

namespace plat {

// Registers the bytes of a compiled resource file (.res) as the resources of `module` (null:
// the program itself). The bytes must stay valid for the life of the process. False when
// they are not a well-formed resource file; then nothing is registered. Registering again for
// a module replaces its resources.
bool RegisterModuleResources(HMODULE module, const uint8_t* res, size_t size);

}  // namespace plat
