// Resource ids of Zonefinder, shared by Zonefinder.rc and the code.
#pragma once

#define IDD_EMPTY 130

#define IDG_PRESSED_FACE 110
#define IDG_PRESSED_FACE_HI 111
#define IDG_GLOBE 131
#define IDG_FACE 132
#define IDG_FACE_HI 133
#define IDG_PANEL 135
#define IDG_PANEL_HI 136
#define IDG_MENU_FRAME 137

#define IDM_LOOKUP_QUIT 32771
#define IDM_LOOKUP_HELP 32772
#define IDM_LOOKUP_ABOUT 32773
#define IDM_LOOKUP_ENTRY 1424
#define IDM_LOOKUP_ENTRY_LAST 1923
