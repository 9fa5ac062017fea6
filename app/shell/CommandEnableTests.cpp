#include "app/shell/CommandEnableTests.h"
#include "app/canvas/DocumentWindow.h"

// Stand-in: the editing commands answer CanCopy and CanPaste and the path subsystem each path command's
// test per edit mode; until then nothing is offered.
bool CommandEnableTests::CanCopy(DocumentWindow*)
{
    return false;
}

bool CommandEnableTests::CanPaste(DocumentWindow*)
{
    return false;
}

bool CommandEnableTests::IsTransformChanged(DocumentWindow* document)
{
    return document && document->IsTransformChanged();
}

bool CommandEnableTests::IsPathCommandEnabled(DocumentWindow*, int, int)
{
    return false;
}

namespace {
CommandEnableTests defaultTests;
CommandEnableTests* currentTests = &defaultTests;
} // namespace

CommandEnableTests* GetCommandEnableTests()
{
    return currentTests;
}

void SetCommandEnableTests(CommandEnableTests* tests)
{
    currentTests = tests ? tests : &defaultTests;
}
