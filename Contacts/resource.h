// Resource ids of Contacts, shared by Contacts.rc and the code.
#pragma once

// The empty template every modal screen runs on.
#define IDD_EMPTY 183

// Tab bar: raised tab (portrait, landscape) and the icons of the four tabs, low / high resolution.
#define IDG_RAISED_TAB 130
#define IDG_RAISED_TAB_LANDSCAPE 131
#define IDG_RAISED_TAB_HI 132
#define IDG_RAISED_TAB_LANDSCAPE_HI 133
#define IDG_TAB_ICONS 134
#define IDG_TAB_ICONS_HI 135
// Scheme-mapped pictures (their ids for scheme 0 at low resolution; see ContactsSkin.h).
#define IDG_FOCUS_GLOW 136
#define IDG_TAB_MARKER_PORTRAIT 255
#define IDG_TAB_MARKER_LANDSCAPE 256
#define IDG_LIST_ICONS 176
#define IDG_MENU_SELECTION 178
// Lists and menus.
#define IDG_LIST_SELECTION 162
#define IDG_MENU_FRAME 175
// The big letters of the contact list.
#define IDG_LETTER_FONT 173
#define IDG_LETTER_FONT_HI 174
// Call and message type icons: received SMS, sent SMS, incoming, outgoing and missed call.
#define IDG_TYPE_ICONS 311
#define IDG_TYPE_ICONS_HI 312

// Tab labels.
#define IDS_TAB_FAVORITES 115
#define IDS_TAB_CONTACTS 116
#define IDS_TAB_HISTORY 117
#define IDS_TAB_EXIT 118
// The main menu's own items.
#define IDS_MENU_OPTIONS 191
#define IDS_MENU_HELP 193
#define IDS_MENU_ABOUT 194

#define IDM_MAIN_OPTIONS 32778
#define IDM_MAIN_HELP 32779
#define IDM_MAIN_ABOUT 32782

// Contact details screen: the list rows, the contact picture's mask, frame and default picture
// (low / high resolution), and the menu's texts and commands.
#define IDG_DETAILS_ROW 157
#define IDG_DETAILS_ROW_HI 274
#define IDG_DETAILS_ROW_SELECTED 156  // scheme-mapped
#define IDG_BACK_ARROW 155            // scheme-mapped
#define IDG_PICTURE_MASK 142
#define IDG_PICTURE_MASK_HI 308
#define IDG_PICTURE_FRAME 143
#define IDG_PICTURE_FRAME_HI 144
#define IDG_PICTURE_DEFAULT 158
#define IDG_PICTURE_DEFAULT_HI 159
#define IDS_SET_CONTACT_PICTURE 3
#define IDS_TAKE_CONTACT_PICTURE 4
#define IDS_SET_CONTACT_RINGTONE 5
#define IDS_EDIT_CONTACT 110
#define IDS_CONVERSATION_HISTORY 190
#define IDM_DETAILS_SET_PICTURE 32771
#define IDM_DETAILS_TAKE_PICTURE 32773
#define IDM_DETAILS_RINGTONE 32775
#define IDM_DETAILS_CONVERSATION 32777
#define IDM_DETAILS_HELP 32779
#define IDM_DETAILS_EDIT 32780

// Contact list: the letter bubble beside the index bar, the menu's texts and commands.
#define IDG_LETTER_BUBBLE 170
#define IDS_NEW_CONTACT 111
#define IDS_DELETE_CONTACT 112
#define IDM_NEW_CONTACT 0x7FFF
#define IDM_EDIT_CONTACT 32780
#define IDM_DELETE_CONTACT 32781

// Detail pages (call details, conversation, SMS message, More Info): the header background,
// low / high resolution; the picture's mask, frame and default picture are the contact page's.
#define IDG_DETAILS_HEADER 275
#define IDG_DETAILS_HEADER_HI 276

// History: the list's row commands, the menu's commands and the selection frame of its list.
#define IDC_HISTORY_SMS 5000
#define IDC_HISTORY_CALL 5001
#define IDM_HISTORY_CALL 6000
#define IDM_HISTORY_SMS_REPLY 6001
#define IDM_HISTORY_COMPOSE_SMS 6003
#define IDM_HISTORY_ADD_CONTACT 6004
#define IDM_CONVERSATION 32777
#define IDM_MARK_ALL_READ 32783
#define IDM_DELETE_MENU 32784
#define IDM_DELETE_ENTRY 32785
#define IDM_DELETE_ALL_SMS 32786
#define IDM_DELETE_ALL_CALLS 32787
#define IDM_DELETE_ALL 32788

// ---- Favorites grid ----
// Pictures, low / high resolution (the tile mask and overlay are the contact picture's mask and
// frame, the menu texts of the tile commands those of the contact page).
#define IDG_FAV_ARROWS 138
#define IDG_FAV_ARROWS_HI 139
#define IDG_FAV_EMPTY_CELL 141
#define IDG_FAV_EMPTY_CELL_HI 307
#define IDG_FAV_DEFAULT_PICTURE 145
#define IDG_FAV_DEFAULT_PICTURE_HI 309
#define IDG_FAV_CURSOR 146  // scheme-mapped
#define IDG_FAV_DRAG_SHADOW 147
#define IDG_FAV_DRAG_SHADOW_HI 310
#define IDG_FAV_BUBBLE 148
#define IDG_FAV_BUBBLE_HI 305
#define IDG_FAV_SLOT 149
#define IDG_FAV_SLOT_HI 300
#define IDG_FAV_TAB_PORTRAIT 150
#define IDG_FAV_TAB_PORTRAIT_HI 301
#define IDG_FAV_TAB_LANDSCAPE 151
#define IDG_FAV_TAB_LANDSCAPE_HI 302
#define IDG_FAV_GROOVE_PORTRAIT 153
#define IDG_FAV_GROOVE_PORTRAIT_HI 303
#define IDG_FAV_GROOVE_LANDSCAPE 154
#define IDG_FAV_GROOVE_LANDSCAPE_HI 304
// Texts.
#define IDS_FAV_ADD 108
#define IDS_FAV_REMOVE 109
#define IDS_FAV_SMART_ARRANGE 113
#define IDS_FAV_LOCK 114
#define IDS_FAV_PERSONAL 119
#define IDS_FAV_BUSINESS 120
