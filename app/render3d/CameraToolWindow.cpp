#include "app/render3d/CameraToolWindow.h"

void CameraToolWindow::Refresh(bool list)
{
    trace.Append(KRString(list ? "Refresh(list);" : "Refresh;"));
}

void CameraToolWindow::SetListEntryName(int index, const char* name)
{
    trace.Append(KRFormatString("Name(%d,%s);", index, name ? name : ""));
}
