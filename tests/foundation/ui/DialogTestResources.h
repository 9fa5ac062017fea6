#pragma once

// Dialog templates of the dialog tests. Every template is a child dialog (the frame window is the
// framework's); sizes are dialog units, so tests read pixel sizes from the created dialogs.

// A fixed dialog with one control of each standard kind.
#define TEST_DIALOG_FIXED 300
#define TEST_EDIT 1100
#define TEST_STATIC 1101
#define TEST_LIST 1102
#define TEST_COMBO 1103
#define TEST_CHECK 1104
#define TEST_PUSH 1105
#define TEST_LINK 1106
#define TEST_DROPLIST 1107
#define TEST_RADIO_FIRST 1200
#define TEST_RADIO_LAST 1203
// A resizable dialog: its three controls take the layout rules.
#define TEST_DIALOG_RESIZABLE 301
#define TEST_LAYOUT_A 1300
#define TEST_LAYOUT_B 1301
#define TEST_LAYOUT_C 1302
// Two pages of a sheet: the first wider, the second taller.
#define TEST_PAGE_WIDE 302
#define TEST_PAGE_TALL 303
#define TEST_PAGE_WIDE_EDIT 1400
#define TEST_PAGE_TALL_EDIT 1401
#define TEST_PAGE_TALL_BOTTOM 1402
// A template that cannot be created: a control of a class nobody registered.
#define TEST_DIALOG_BROKEN 304
// Bitmap buttons: a push button, a check box and three radio buttons with the BS_BITMAP style.
#define TEST_DIALOG_BITMAPS 305
#define TEST_BITMAP_BUTTON 1500
#define TEST_BITMAP_CHECK 1501
#define TEST_BITMAP_RADIO_FIRST 1502
#define TEST_BITMAP_RADIO_LAST 1504
// One template at two font sizes, for laying out at fixed base units: a label, a check box, an up-down
// control beside an edit box, a drop-down list and a push button, edges meeting where the rounding
// of 7 x 13 pixel units leaves them touching.
#define TEST_UNITS_SMALL_FONT 306
#define TEST_UNITS_LARGE_FONT 307
#define TEST_UNITS_LABEL 1700
#define TEST_UNITS_CHECK 1701
#define TEST_UNITS_EDIT 1702
#define TEST_UNITS_SPIN 1703
#define TEST_UNITS_LIST 1704
#define TEST_UNITS_PUSH 1705
