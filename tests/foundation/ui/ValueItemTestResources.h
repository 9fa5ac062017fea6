#pragma once

// Dialog templates of the value, frame-buffer and picture-list item tests. Ids stay clear of the
// other test templates linked into the same executable.

// Spin, decimal spin, slider with field and arrows, decimal slider and progress bar.
#define TEST_VALUE_DIALOG 900
#define TEST_SPIN_ARROWS 2100
#define TEST_SPIN_EDIT 2101
#define TEST_DSPIN_ARROWS 2102
#define TEST_DSPIN_EDIT 2103
#define TEST_SLIDER_TRACK 2104
#define TEST_SLIDER_EDIT 2105
#define TEST_SLIDER_ARROWS 2106
#define TEST_DSLIDER_TRACK 2107
#define TEST_DSLIDER_EDIT 2108
#define TEST_DSLIDER_ARROWS 2109
#define TEST_PROGRESS 2110
// Owner-drawn statics for the colour items and the picture list; tests size them in pixels.
#define TEST_DRAWN_DIALOG 901
#define TEST_COLOR_BUTTON 2200
#define TEST_COLOR_SELECTOR 2201
#define TEST_HSV_PICKER 2202
#define TEST_GRADATION 2203
#define TEST_PICTURE_LIST 2204
