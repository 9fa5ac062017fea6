#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

constexpr int kRandomWarmUpSteps = 10000;

} // namespace

// Stand-in: the frame's bars, tool windows and their default layout come with the frame's start-up;
// until then the default frame rectangle is the one the create info brings, and "Window.dat" may
// replace it.
bool MainWindow::PreCreate(KRWin32WindowCreateInfo* info)
{
    if (!info)
        return false;
    if (!(frameRect.left <= frameRect.right && frameRect.top <= frameRect.bottom))
        frameRect = info->rect;
    ReadWindowData();
    info->rect = frameRect;
    info->windowRectGiven = false;
    return KRWin32MDIWindow::PreCreate(info);
}

// Stand-in: the command table, formats, tool windows and bars come with the frame's start-up; this
// reads the settings and makes the pixel heap, whose byte limit stays fixed for the run.
bool MainWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32MDIWindow::PostCreate(info))
        return false;
    configPath = settingsDirectory + "Config.dat";
    acceleratorPath = settingsDirectory + "Accelerator.dat";
    ReadConfig();
    if (!heap) {
        ownedHeap = new MainHeap(static_cast<int64_t>(memoryLimitMB) * kHeapBytesPerSettingMB);
        heap = ownedHeap;
    }
    for (int i = 0; i < kRandomWarmUpSteps; i++)
        NextRandom();
    StartStrokeWorker();
    EnableMDISysAccel(false);
    return true;
}

void MainWindow::PostShow()
{
    char path[kKRWin32PathSize] = {};
    if (GetCommandLineFile(path))
        OpenFile(path);
}

// The settings are written once every document agreed to close.
bool MainWindow::PreClose()
{
    if (!KRWin32MDIWindow::PreClose())
        return false;
    EndStrokeWorker();
    WriteConfig();
    return true;
}

// The frame's client rectangle in screen coordinates is what the next start restores; a minimised
// frame has none worth keeping.
void MainWindow::PreDestroy()
{
    if (HWND frame = GetHandle(); frame && !IsIconic(frame)) {
        RECT client;
        if (GetClientRect(frame, &client)) {
            MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
            frameRect = client;
        }
    }
    WriteWindowData();
    KRWin32MDIWindow::PreDestroy();
}

// A path from a second start: 1 .. 259 bytes including the terminator, taken up to its first NUL.
int MainWindow::HandleCopyData(const COPYDATASTRUCT* data)
{
    if (!data || data->dwData != kHandOverTag)
        return -1;
    if (data->cbData < 1 || data->cbData >= static_cast<DWORD>(kKRWin32PathSize) || !data->lpData)
        return 0;
    char path[kKRWin32PathSize] = {};
    std::memcpy(path, data->lpData, data->cbData);
    path[data->cbData] = '\0';
    OpenFile(path);
    return 0;
}

// Return-value contract of the framework's copy-data slot: -1 also runs the default procedure.
LRESULT MainWindow::OnCopyData(HWND, WPARAM, LPARAM lParam)
{
    return HandleCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
}

void MainWindow::OpenFile(const char* path)
{
    if (!path)
        return;
    const int code = OpenDocument(path, -1);
    if (code == 0) {
        if (DocumentWindow* document = GetActiveDocument())
            document->ChangeTool(-1);
    } else if (code > 0) {
        errorPath = path;
        ShowError(code);
    }
}

// Stand-in: the loader list and the document reader come with the file commands; until then no
// format can be read, and every path reports that the file did not load.
int MainWindow::OpenDocument(const char*, int)
{
    return 3;
}
