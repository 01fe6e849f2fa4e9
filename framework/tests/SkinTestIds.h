// Resource ids of the skin pictures the framework tests load (skin_test.rci).
#pragma once

#define IDG_ALPHA_STEPS 201
#define IDG_SELECT_FRAME 202
#define IDG_SELECT_FRAME_HI 203
#define IDG_PANEL_FRAME 204
#define IDG_PANEL_FRAME_HI 205
#define IDG_PICTURE 206
#define IDG_PICTURE_HI 207
#define IDG_ROW_ARROW 208
#define IDG_ROW_ARROW_HI 209
#define IDG_OPAQUE 210
#define IDG_TRUNCATED 211
#define IDG_HUGE_HEADER 212
#define IDG_EMPTY 213
#define IDG_NOT_A_PICTURE 214
#define IDG_SELECT_FRAME_RED 215
#define IDG_MENU_FRAME 216
#define IDG_MENU_FRAME_HI 217
// Large pictures of the loading tests (bitmapload_test.rc, bitmapload_deep_test.rc): the
// programs' globe strips and an opaque picture.
#define IDG_GLOBE_STRIP 218
#define IDG_GLOBE_STRIP_SMALL 219
#define IDG_LARGE_OPAQUE 220
