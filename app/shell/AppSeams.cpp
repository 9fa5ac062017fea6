#include "app/shell/AppSeams.h"

#include "foundation/ui/KRWin32MessageBox.h"

namespace {

DWORD SystemTickCount()
{
    return GetTickCount();
}

void SystemLocalTime(SYSTEMTIME* time)
{
    GetLocalTime(time);
}

} // namespace

DWORD (*AppGetTickCount)() = SystemTickCount;
void (*AppGetLocalTime)(SYSTEMTIME* time) = SystemLocalTime;
int (*AppShowMessageBox)(KRWin32Window*, bool, const char*, const char*, int, int, const char* const*, const int*,
                         int) = ShowMessageBox;
