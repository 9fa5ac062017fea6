#pragma once

#include "app/commands/CommandProcess.h"

// The base of the tests' probe commands: no name, and every id handed to the frame's own handling
// until the probe says otherwise.
class FrameCommandProcess : public CommandProcess {
public:
    using CommandProcess::CommandProcess;
    KRString GetName() override { return KRString(); }
    int Execute(DocumentWindow*) override { return kCommandPassToFrame; }
};
