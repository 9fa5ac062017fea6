#pragma once

#include <cstdint>

#include <windows.h>

class DocumentWindow;
class KRString;

// What ListDocumentsProc fills while it walks the MDI client's children: the names (each followed by
// a zero byte), the number listed and the position of the active document among them.
struct DocumentList {
    KRString* names = nullptr;
    int32_t activeIndex = 0;         // unchanged when the active document is not met
    int32_t count = 0;               // 0 before the walk
    DocumentWindow* active = nullptr; // in: the document whose position is wanted
};

// Callback of EnumChildWindows(mdiClient, ListDocumentsProc, DocumentList*): lists each document
// window by its path, "無題" when it has none; other children are skipped. Always continues.
BOOL CALLBACK ListDocumentsProc(HWND child, LPARAM list);
