#pragma once

#include <windows.h>

class KRWin32WindowCreateInfo;
class MainWindow;

// The tool windows float over the main window, owned by it, at the rectangle "Window.dat" keeps
// for them (entry index of toolWindowRects), shown only when that entry's visible flag is set.
void PlaceToolWindow(KRWin32WindowCreateInfo& info, MainWindow* main, int index, const wchar_t* title, DWORD style);
// Keeps the window's rectangle in the main window's entry for "Window.dat".
void StoreToolWindowRect(MainWindow* main, HWND window, int index);
