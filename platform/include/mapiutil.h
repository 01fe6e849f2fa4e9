// Messaging library helpers.
#pragma once

#include "mapix.h"

// Frees a row set of IMAPITable::QueryRows: every row's values, then the set.
void FreeProws(LPSRowSet lpRows);
// The value of a tag in an array of values, null when absent.
LPSPropValue PpropFindProp(LPSPropValue lpPropArray, ULONG cValues, ULONG ulPropTag);
