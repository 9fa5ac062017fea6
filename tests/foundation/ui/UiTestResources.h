#pragma once

// Resources of the window tests' program: its version block, the about dialog and a tool-bar
// image strip.
#define TEST_ABOUT_DIALOG 103
#define TEST_ABOUT_DESCRIPTION 1324
#define TEST_ABOUT_VERSION 1325
#define TEST_ABOUT_NOTICE 1326
// 320 x 16 pixels, 20 images of 16 x 16: light grey with a coloured block at (5, 5)-(10, 10).
#define TEST_TOOL_STRIP 200
