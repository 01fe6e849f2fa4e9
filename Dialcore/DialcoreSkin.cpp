// The skin facts the framework reads for Dialcore.
#include "DialcoreSkin.h"

extern const QorSkinProgram QorSkinProgramInfo = DialcoreSkin;
