// Resource ids of Dialrules, shared by Dialrules.rc and the code.
#pragma once

#define IDD_EMPTY 134

#define IDG_BACKGROUND 137
#define IDG_BACKGROUND_HI 138
#define IDG_MENU_FRAME 141
#define IDG_ROW_FRAME 142
#define IDG_ROW_FRAME_HI 143
// Scheme images: keys of DialrulesSchemeImageTable.
#define IDG_ICON_STRIP 144
#define IDG_SELECTION_BAR 146
#define IDG_BACK_ARROW 147
#define IDG_SELECTED_ROW_FRAME 149
#define IDG_MENU_ROW_ARROW 186
#define IDG_MENU_ROW_ARROW_HI 187

#define IDS_REMOVE 112
#define IDS_ADD_NEW 115
#define IDS_ADD_CONTACT 116
