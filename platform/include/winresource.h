// Placeholder: filled in by its owner.
#pragma once

#include "windef.h"
#include "winerror.h"
