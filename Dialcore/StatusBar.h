// The status bar of Dialcore's full-screen screens: operator in the middle, signal on the left,
// battery on the right, each level one of the ten frames of its strip.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

// Draws the bar into `buffer` when `dirty` meets it (with the grey line below it).
void DrawStatusBar(CQorBitmap* buffer, const RECT& bar, const RECT& dirty, const WCHAR* operatorName, HFONT font,
                   CQorBitmap* statusIcons, CQorBitmap* signalStrip, CQorBitmap* batteryStrip, int signalLevel,
                   int batteryLevel);

// The current levels and operator name; a failed reading leaves the value as it was.
void ReadBatteryLevel(int* level);
void ReadSignalLevel(int* level);
// An empty name when none can be read. `chars` with the terminator.
void ReadOperatorName(WCHAR* name, UINT chars);
