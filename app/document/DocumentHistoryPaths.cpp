#include "app/document/DocumentHistoryPaths.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObject.h"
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

EditSubLayerDocumentHistoryProc::EditSubLayerDocumentHistoryProc(DocumentWindow* owner, int op, int layerIndex,
                                                                 int subLayerIndex, LayerObject* layerObject)
    : DocumentHistoryProc(owner), operation(op), layer(layerIndex), subLayer(subLayerIndex), object(layerObject)
{
    if (object)
        object->AddRef();
}

EditSubLayerDocumentHistoryProc::~EditSubLayerDocumentHistoryProc()
{
    if (object)
        object->Release();
}

bool EditSubLayerDocumentHistoryProc::IsEffective()
{
    return operation >= 0;
}

// The methods answer 0 when done; anything else means the sub-layer list is not what the entry
// was recorded against, and going on would step over a broken state.
bool EditSubLayerDocumentHistoryProc::Execute(void*, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    const VMRect* rect = area.IsSet() && area.GetWidth() > 0 && area.GetHeight() > 0 ? &area : nullptr;
    int result = -1;
    switch (operation) {
    case 0: result = document->InsertSubLayer(layer, subLayer, object, nullptr, refresh != 0, rect, false); break;
    case 1: result = document->RemoveSubLayer(layer, subLayer, nullptr, refresh != 0, rect); break;
    case 3: result = document->ReplaceSubLayer(layer, subLayer, object, nullptr, refresh != 0, rect); break;
    default: return true;
    }
    return result == 0;
}
