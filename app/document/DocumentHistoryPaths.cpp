#include "app/document/DocumentHistoryPaths.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

PathCommandHistoryProc::~PathCommandHistoryProc()
{
    FreePixelMemory(saved);
}

bool PathCommandHistoryProc::IsEffective()
{
    return layer >= 0 && paths.GetCount() > 0 && (savedLength <= 0 || saved);
}

bool PathCommandHistoryProc::SetSavedBlock(const void* bytes, int length)
{
    bool refused = false;
    void* block = CopyHistoryBlock(bytes, length, refused);
    if (refused)
        return false;
    FreePixelMemory(saved);
    saved = block;
    savedLength = block ? length : 0;
    return true;
}

bool PathCommandHistoryProc::Execute(void* context, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    int result = 0;
    switch (command) {
    case 145:
    case 33107:
    case 33108:
    case 33109:
    case 33110: result = document->MovePathObjects(layer, paths, command, flag != 0, value); break;
    case 33095:
    case 33097:
    case 33142: result = document->SetPathObjectsVisible(layer, paths, flag != 0); break;
    default: break;
    }
    if (result <= 0)
        return true;
    if (context && GetMainWindow())
        GetMainWindow()->ShowError(result);
    return false;
}
