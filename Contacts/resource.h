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

// Detail pages (call details, conversation, SMS message, More Info): header background, picture
// mask (green channel = alpha), picture border and default picture, low / high resolution.
#define IDG_DETAILS_HEADER 275
#define IDG_DETAILS_HEADER_HI 276
#define IDG_PICTURE_MASK 142
#define IDG_PICTURE_MASK_HI 308
#define IDG_PICTURE_BORDER 143
#define IDG_PICTURE_BORDER_HI 144
#define IDG_DEFAULT_PICTURE 158
#define IDG_DEFAULT_PICTURE_HI 159
