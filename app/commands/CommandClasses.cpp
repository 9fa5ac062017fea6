#include "app/commands/CommandClasses.h"

#include "app/canvas/DocumentWindow.h"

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
