#pragma once

#include <cstdint>

#include <windows.h>

#include <commdlg.h>

#include "foundation/core/KRString.h"

// The open, save and folder dialogs of the foundation: Explorer-style common file dialogs with
// the ANSI interface and a hook procedure. Each returns true when the user confirmed.

constexpr int kKRWin32FileDialogSize = 260;
// The multiple-selection open dialog's buffer: folder, zero, names each followed by a zero.
constexpr int kKRWin32MultiSelectSize = 33280;

// Opens a file of one type (for example "Brush" and "brs"); file holds 260 bytes.
bool KRWin32ShowOpenTabDialog(char* file, const char* typeName, const char* extension, HWND owner);
// Saves a file of one type; the name follows the type through KRWin32SaveDialogHook.
bool KRWin32ShowSaveTabDialog(char* file, const char* typeName, const char* extension, HWND owner);
// Opens one or more images; file holds kKRWin32MultiSelectSize bytes, filterIndex goes in and out.
bool KRWin32ShowOpenImageDialog(char* file, int32_t* filterIndex, const char* filter, const char* initialFolder,
                                HWND owner);
// Chooses a folder; buffer (260 bytes) holds the start path and receives the folder with '\\'.
bool KRWin32ShowFolderDialog(char* buffer, HWND owner);

// Makes the file name's extension follow the chosen type; the extension list (KRArray of KRString,
// one per filter entry) travels in the dialog's custom data.
UINT_PTR CALLBACK KRWin32SaveDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keeps the folder dialog's name box on its placeholder unless the user typed a new name.
UINT_PTR CALLBACK KRWin32FolderDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The arguments of one dialog, built before it is shown; filter is the storage behind the
// structure's filter text.
struct KRWin32FileDialogArgs {
    OPENFILENAMEA ofn;
    KRString filter;
    char folder[kKRWin32FileDialogSize];
};

// "<type>(*.<ext>)", zero, "*.<ext>", zero, zero.
KRString KRWin32MakeTypeFilter(const char* typeName, const char* extension);
void KRWin32BuildOpenTabDialog(KRWin32FileDialogArgs& args, char* file, const char* typeName, const char* extension,
                               HWND owner);
void KRWin32BuildSaveTabDialog(KRWin32FileDialogArgs& args, char* file, const char* typeName, const char* extension,
                               HWND owner);
void KRWin32BuildOpenImageDialog(KRWin32FileDialogArgs& args, char* file, int32_t filterIndex, const char* filter,
                                 const char* initialFolder, HWND owner);
// file receives the placeholder name and must hold 260 bytes.
void KRWin32BuildFolderDialog(KRWin32FileDialogArgs& args, char* file, const char* startPath, HWND owner);
// Replaces the extension of name (260 bytes) with extension; false when the result would not fit
// or there is no name.
bool KRWin32ReplaceExtension(char* name, const char* extension);
// The folder the folder dialog starts in: the path itself, or a file's folder part.
KRString KRWin32FolderDialogStart(const char* path);
// The folder for the path the folder dialog returned, written to buffer (260 bytes) with '\\'.
bool KRWin32FolderDialogResult(const char* chosen, char* buffer);
