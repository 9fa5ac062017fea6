#pragma once

#include <windows.h>

class KRWin32WindowCreateInfo;
class MainWindow;

// The base units the tool windows' templates are drawn for: the pixels of 4 x 8 dialog units.
constexpr SIZE kToolWindowBaseUnits = {7, 13};

// The tool windows float over the main window, owned by it, at the rectangle "Window.dat" keeps
// for them (entry index of toolWindowRects), shown only when that entry's visible flag is set. A
// tool window made from a template lays it out at the tool windows' base units, so that it fits
// its default place whatever font the machine gives the template's face.
void PlaceToolWindow(KRWin32WindowCreateInfo& info, MainWindow* main, int index, const wchar_t* title, DWORD style);
// Keeps the window's rectangle in the main window's entry for "Window.dat".
void StoreToolWindowRect(MainWindow* main, HWND window, int index);
