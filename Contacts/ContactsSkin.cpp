// The skin facts the framework reads for Contacts.
#include "ContactsSkin.h"

extern const QorSkinProgram QorSkinProgramInfo = ContactsSkin;
