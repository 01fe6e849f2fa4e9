/*
 * Loads and stores the option bits as one registry DWORD, answering a failed read with the default
 * bits.
 */
#include "GeneralOptions.h"

#include "QorRegistry.h"
#include "RecordFile.h"

DWORD ReadGeneralOptions()
{
    DWORD value = GO_DEFAULT;
    if (FAILED(QorRegGetDword(DORVANE_REG_KEY, GENERAL_OPTIONS_VALUE, &value))) return GO_DEFAULT;
    return value;
}

bool WriteGeneralOptions(DWORD options)
{
    return SUCCEEDED(QorRegSetDword(DORVANE_REG_KEY, GENERAL_OPTIONS_VALUE, options));
}
