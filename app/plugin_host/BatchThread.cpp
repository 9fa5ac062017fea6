#include "app/plugin_host/BatchThread.h"

#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandProcess.h"
#include "app/document/FileImageAccess.h"
#include "app/plugin_host/BatchDialog.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"

namespace {

constexpr int kLongestExtension = 259;

constexpr char kFolderInTheWay[] = "変換後のファイル名と同名のフォルダが存在するため変換できません。\n\n%s\n";
constexpr char kLoadFailed[] = "ファイルが正しく読み込めませんでした。\n\n%s\n";
constexpr char kCommandFailed[] = "「%s」の実行中にエラーが発生しました。\n\n%s\n";
constexpr char kSaveFailed[] = "ファイルの保存に失敗しました。\n\n%s\n";
constexpr char kOverwrite[] = "変換後のファイル名と同名のファイルが既に存在します。\n上書きしますか？\n\n%s";

// What one file's conversion leaves the batch to do.
enum FileOutcome { kNextFile, kEndBatch };

} // namespace

BatchCommand::~BatchCommand()
{
    delete command;
}

// The full-width solidus between category and name is 0x81 0x5E in code page 932.
KRString BatchCommand::GetName()
{
    if (!command)
        return KRString();
    return command->GetCategoryName() + "\x81\x5E" + command->GetName();
}

int BatchCommand::BatchPrepare(KRWin32Window* owner)
{
    return command ? command->BatchPrepare(owner) : 0;
}

bool BatchCommand::ExecuteBatch(DocumentWindow* document)
{
    return command && command->ExecuteBatch(document);
}

bool BatchCommand::BatchDispose()
{
    return command && command->BatchDispose();
}

void BatchThread::Run()
{
    if (request == kConvertJob)
        ConvertFiles();
}

// The first extension: the characters up to the first ';' after a character that is not one,
// leading ';' skipped.
KRString BatchThread::MakeTargetPath(const char* source, const char* extensions)
{
    KRString target = KRRemoveExtension(source ? source : "");
    const char* start = extensions ? extensions : "";
    while (*start == ';')
        start++;
    int32_t length = 0;
    while (start[length] && start[length] != ';' && length < kLongestExtension)
        length++;
    if (length > 0)
        target = target + "." + KRMakeString(start, length);
    target.Terminate();
    return target;
}

namespace {

// One file from its source to its target. Every path between is a prompt or an end: a folder in the
// target's place, an existing target, a file that does not load, a command that fails, a save that
// fails. A document half done is discarded, never saved.
FileOutcome ConvertFile(BatchThread& worker, MainWindow& main, const char* source, const char* target,
                        int32_t saverIndex)
{
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return worker.ReportError(KRFormatString(kFolderInTheWay, target)) ? kNextFile : kEndBatch;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const int answer = worker.AskOverwrite(target);
        if (answer == 0)
            return kEndBatch;
        if (answer < 0)
            return kNextFile;
    }
    int code = -1;
    DocumentWindow* document = main.LoadDocument(code, source, -1, true);
    if (!document) {
        if (code < 1)
            return kEndBatch;
        return worker.ReportError(KRFormatString(kLoadFailed, target)) ? kNextFile : kEndBatch;
    }
    BatchDialog* dialog = worker.dialog;
    for (int i = 0; i < dialog->sequence.GetCount(); i++) {
        if (worker.IsQuitting()) {
            delete document;
            return kEndBatch;
        }
        BatchCommand* command = dialog->sequence[i];
        if (!command || command->ExecuteBatch(document))
            continue;
        KRString name = command->GetName();
        name.Terminate();
        if (!worker.ReportError(KRFormatString(kCommandFailed, name.GetData(), target))) {
            delete document;
            return kEndBatch;
        }
    }
    const int saved = main.SaveDocument(document, target, saverIndex);
    delete document;
    if (saved == -1)
        return kEndBatch;
    if (saved != 0)
        return worker.ReportError(KRFormatString(kSaveFailed, target)) ? kNextFile : kEndBatch;
    return kNextFile;
}

} // namespace

void BatchThread::ConvertFiles()
{
    MainWindow* main = dialog ? dialog->main : nullptr;
    FileImageSaver* saver = dialog ? dialog->preparedSaver : nullptr;
    if (!main || !saver)
        return;
    progress = 0;
    overwriteAnswer = 0;
    ignoreErrors = 0;
    KRString extensions = saver->GetExtension();
    extensions.Terminate();
    for (int i = 0; i < dialog->files.GetCount() && !IsQuitting(); i++) {
        KRString source = dialog->files[i];
        source.Terminate();
        const KRString target = MakeTargetPath(source.GetData(), extensions.GetData());
        if (ConvertFile(*this, *main, source.GetData(), target.GetData(), dialog->saverIndex) == kEndBatch)
            break;
        progress++;
    }
}

int BatchThread::AskOverwrite(const char* target)
{
    if (overwriteAnswer == 1 || overwriteAnswer == -1)
        return overwriteAnswer;
    static const char* const kLabels[] = {"上書きする", "全て上書きする", "スキップする", "全てスキップする",
                                          "一括変換を中止"};
    static const int kIds[] = {kBatchAnswerThis, kBatchAnswerAll, kBatchAnswerSkip, kBatchAnswerSkipAll,
                               kBatchAnswerStop};
    const KRString text = KRFormatString(kOverwrite, target);
    switch (Prompt({text.GetData(), "上書きの確認", 5, kLabels, kIds})) {
    case kBatchAnswerThis:
        return 1;
    case kBatchAnswerAll:
        overwriteAnswer = 1;
        return 1;
    case kBatchAnswerSkip:
        return -1;
    case kBatchAnswerSkipAll:
        overwriteAnswer = -1;
        return -1;
    default:
        return 0;
    }
}

// Once "エラーを全て無視" was chosen, every later error of the run goes on unasked.
bool BatchThread::ReportError(const KRString& text)
{
    if (ignoreErrors)
        return true;
    static const char* const kLabels[] = {"このファイルを無視", "エラーを全て無視", "一括変換を中止"};
    static const int kIds[] = {kBatchAnswerThis, kBatchAnswerAll, kBatchAnswerStop};
    KRString shown = text;
    shown.Terminate();
    const int answer = Prompt({shown.GetData(), "エラー", 3, kLabels, kIds});
    if (answer == kBatchAnswerAll)
        ignoreErrors = 1;
    return answer == kBatchAnswerThis || answer == kBatchAnswerAll;
}

// The dialog's windows belong to its thread: from the worker the prompt is sent there, and the
// worker waits for the answer.
int BatchThread::Prompt(const BatchPrompt& prompt)
{
    HWND target = dialog ? dialog->GetHandle() : nullptr;
    if (target && GetWindowThreadProcessId(target, nullptr) != GetCurrentThreadId())
        return static_cast<int>(
            SendMessageW(target, BatchDialog::kPromptMessage, 0, reinterpret_cast<LPARAM>(&prompt)));
    if (dialog)
        return dialog->ShowPrompt(prompt);
    return AppShowMessageBox(nullptr, false, prompt.text, prompt.caption, prompt.count, 1, prompt.labels,
                             prompt.ids, kBatchAnswerStop);
}
