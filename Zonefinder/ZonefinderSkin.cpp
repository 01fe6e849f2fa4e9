// The skin facts the framework reads for Zonefinder.
#include "ZonefinderSkin.h"

extern const QorSkinProgram QorSkinProgramInfo = ZonefinderSkin;
