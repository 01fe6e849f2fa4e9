// The skin facts the framework reads for Dialrules.
#include "DialrulesSkin.h"

extern const QorSkinProgram QorSkinProgramInfo = DialrulesSkin;
