#pragma once

class DocumentWindow;

// The document tests command enabling asks of the editing commands, the transform tool and the path
// subsystem, behind one interface so that enabling does not depend on how they are computed.
class CommandEnableTests {
public:
    virtual ~CommandEnableTests() = default;
    virtual bool CanCopy(DocumentWindow* document);
    virtual bool CanPaste(DocumentWindow* document);
    virtual bool IsTransformChanged(DocumentWindow* document);
    // Whether path command id may run in the path edit mode (-1 no path tool, 0 .. 3); 33224, 33230
    // and edit mode 4 are decided before this is asked.
    virtual bool IsPathCommandEnabled(DocumentWindow* document, int editMode, int id);
};

// The tests in use; tests may put their own in place (null restores the default).
CommandEnableTests* GetCommandEnableTests();
void SetCommandEnableTests(CommandEnableTests* tests);
