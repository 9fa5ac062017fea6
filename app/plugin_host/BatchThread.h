#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/core/KRString.h"
#include "foundation/core/KRWin32ThreadContext.h"

class BatchDialog;
class CommandProcess;
class DocumentWindow;
class KRWin32Window;

// One entry of a batch sequence: a clone of a command of the command table, owned, with the
// settings its BatchPrepare collected.
class BatchCommand {
public:
    // Takes over command (may be null).
    BatchCommand(int32_t id, CommandProcess* command) : id(id), command(command) {}
    virtual ~BatchCommand();
    BatchCommand(const BatchCommand&) = delete;
    BatchCommand& operator=(const BatchCommand&) = delete;

    // "<category>／<name>"; empty without a command.
    virtual KRString GetName();
    // The command's BatchPrepare; 0 without a command.
    virtual int BatchPrepare(KRWin32Window* owner);
    // The command's ExecuteBatch; false without a command.
    virtual bool ExecuteBatch(DocumentWindow* document);
    virtual bool BatchDispose();

    int32_t id;
    CommandProcess* command;
};

// The answers of the batch prompts: the button ids of the message boxes.
enum BatchAnswer : int {
    kBatchAnswerThis = 6,
    kBatchAnswerSkip = 7,
    kBatchAnswerAll = 256,
    kBatchAnswerSkipAll = 257,
    kBatchAnswerStop = 2,
};

// One message box the worker asks the dialog's thread to show.
struct BatchPrompt {
    const char* text;
    const char* caption;
    int count;
    const char* const* labels;
    const int* ids;
};

// The worker of one batch run: job 1 converts the dialog's files with its sequence and the saver
// the dialog prepared. The dialog's thread reads progress and sets quit; both are atomic.
class BatchThread : public KRWin32ThreadContext {
public:
    static constexpr int32_t kConvertJob = 1;

    explicit BatchThread(BatchDialog* dialog) : dialog(dialog) {}
    ~BatchThread() override = default;

    void Run() override;
    // Opens, processes and saves every file of the dialog's list in turn until the list ends, the
    // quit flag is seen or a prompt stops it. The saver must have been prepared for the batch.
    void ConvertFiles();
    // 1 overwrite, -1 skip this file, 0 end the batch.
    int AskOverwrite(const char* target);
    // The error prompt with text: true to go on with the next file or command, false to stop.
    bool ReportError(const KRString& text);
    // Shows the prompt on the dialog's thread and gives the button chosen.
    int Prompt(const BatchPrompt& prompt);

    // The target of a source for a saver's extension list: the source without its extension, '.'
    // and the list's first extension; the source without its extension when the list has none.
    static KRString MakeTargetPath(const char* source, const char* extensions);

    BatchDialog* dialog;
    std::atomic<int32_t> progress{0};
    int32_t overwriteAnswer = 0; // 0 ask, 1 overwrite all, -1 skip all
    uint8_t ignoreErrors = 0;
};
