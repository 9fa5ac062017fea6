#include "app/commands/CommandClasses.h"

#include "app/canvas/DocumentWindow.h"

namespace {

constexpr int32_t kCommandResetPivot = 33058;
constexpr int32_t kCommandResetRegion = 33060;

} // namespace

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
