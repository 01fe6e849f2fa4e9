// Resource ids of the details demonstration's pictures (detailswnd_test.rc).
#pragma once

#define IDG_DEMO_HEADER 301
#define IDG_DEMO_HEADER_HI 302
#define IDG_DEMO_MASK 303
#define IDG_DEMO_MASK_HI 304
#define IDG_DEMO_BORDER 305
#define IDG_DEMO_BORDER_HI 306
#define IDG_DEMO_PICTURE 307
#define IDG_DEMO_PICTURE_HI 308
