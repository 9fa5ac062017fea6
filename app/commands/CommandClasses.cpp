#include "app/commands/CommandClasses.h"

#include "app/canvas/DocumentWindow.h"

namespace {

constexpr int32_t kCommandResetPivot = 33058;
constexpr int32_t kCommandResetRegion = 33060;

} // namespace

// Stand-in: the fill dialog comes with the edit commands; until then nothing is prepared and the
// batch does not take the command.
int FillEditProcess::BatchPrepare(KRWin32Window*)
{
    return 0;
}

bool FillEditProcess::BatchDispose()
{
    batchPrepared = 0;
    return true;
}

// Stand-in: the canvas-colour dialog comes with the edit commands; until then nothing is prepared.
int SetCanvasColorEditProcess::BatchPrepare(KRWin32Window*)
{
    return 0;
}

bool SetCanvasColorEditProcess::BatchDispose()
{
    batchPrepared = 0;
    return true;
}

bool SelectProcess::IsCommitRequired()
{
    return id != kCommandResetPivot && id != kCommandResetRegion;
}

// 0 done, -1 nothing done (no transform open, or nothing to reset).
int SelectProcess::Execute(DocumentWindow* document)
{
    if (id == kCommandResetPivot)
        return document ? document->ResetTransformPivot() : kCommandNothingDone;
    if (id == kCommandResetRegion)
        return document ? document->ResetTransformRegion() : kCommandNothingDone;
    return PendingCommandProcess::Execute(document);
}
