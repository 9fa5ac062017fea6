#pragma once

#include <cstdint>

#include "app/document/ImageAccess.h"
#include "foundation/core/KRString.h"

class DocumentWindow;
class KRWin32Window;

// The groups commands fall into: dispatch ranks folded accelerators by them, command enabling and the
// batch conversion's list group by them.
enum CommandCategory : int {
    kCategoryFile = 0,
    kCategoryEdit = 1,
    kCategoryImage = 2,
    kCategoryLayer = 3,
    kCategorySelect = 4,
    kCategoryFilter = 5,
    kCategoryPath = 6,
    kCategoryView = 7,
    kCategoryWindow = 8,
    kCategoryHelp = 9,
    kCategoryTool = 10,
    kCategoryCount = 11,
};

// What Execute reports besides 0 (done) and a positive application message number.
enum CommandResult : int {
    kCommandDone = 0,
    kCommandNothingDone = -1,
    kCommandRereadActive = -2,
    kCommandStop = -3,
    kCommandPassToFrame = -4,
};

// The category's display name, empty outside 0 .. 10.
KRString GetCommandCategoryName(int category);

// One line of a command class's name table.
struct CommandName {
    int32_t id;
    const char* name;
};

// The name of id in a table of count lines; empty when the table does not hold it.
KRString FindCommandName(const CommandName* table, int count, int32_t id);

// One object per menu item, accelerator and tool-bar button; the main window's command table owns
// them. A process can also stand where an image source or sink is expected, so the base is an
// ImageAccess that refuses every read and write (saver indexes -1).
class CommandProcess : public ImageAccessNone {
public:
    explicit CommandProcess(int32_t id) : id(id) {}
    ~CommandProcess() override = default;

    // A new object of the same class with the same id, batch flag and settings; the caller owns it.
    virtual CommandProcess* Clone() = 0;
    // The command's display name; empty for an id the class does not carry.
    virtual KRString GetName() = 0;
    virtual int GetCategory() = 0;
    virtual KRString GetCategoryName();
    // Whether the active document's pending edits are committed before Execute.
    virtual bool IsCommitRequired();
    virtual bool IsBatchEnabled();
    // Collects the settings of a batch run: 1 or more prepared, 0 or less not (the clone is dropped).
    virtual int BatchPrepare(KRWin32Window* owner);
    // Ends a batch run; true when the settings were let go.
    virtual bool BatchDispose();
    // 0 done, -1 nothing done, -2 re-read the active document, -3 stop, -4 the frame handles it, a
    // positive application message number. A null document: -1 for commands that need one.
    virtual int Execute(DocumentWindow* document) = 0;
    // Runs the command on a batch document; false only when it reported a message. By default Execute
    // runs, the control codes and "nothing done" counting as success, a message number as failure.
    virtual bool ExecuteBatch(DocumentWindow* document);

    int32_t id;
    uint8_t batchPrepared = 0;

protected:
    CommandProcess(const CommandProcess&) = default;
    CommandProcess& operator=(const CommandProcess&) = default;
};
