#include "app/commands/CommandProcess.h"

namespace {

const char* const kCategoryNames[kCategoryCount] = {
    "ファイル", "編集", "イメージ", "レイヤー", "選択", "フィルタ", "パス", "表示", "ウィンドウ", "ヘルプ", "ツール",
};

} // namespace

// Compared unsigned, so a negative category falls outside the table as well.
KRString GetCommandCategoryName(int category)
{
    if (static_cast<unsigned>(category) >= static_cast<unsigned>(kCategoryCount))
        return KRString();
    return KRString(kCategoryNames[category]);
}

KRString FindCommandName(const CommandName* table, int count, int32_t id)
{
    for (int i = 0; i < count; i++) {
        if (table[i].id == id)
            return KRString(table[i].name);
    }
    return KRString();
}

KRString CommandProcess::GetCategoryName()
{
    return GetCommandCategoryName(GetCategory());
}

bool CommandProcess::IsCommitRequired()
{
    return true;
}

bool CommandProcess::IsBatchEnabled()
{
    return false;
}

int CommandProcess::BatchPrepare(KRWin32Window*)
{
    return 0;
}

bool CommandProcess::BatchDispose()
{
    return false;
}

// Signed: every control code is negative and only a message number is above 0.
bool CommandProcess::ExecuteBatch(DocumentWindow* document)
{
    return Execute(document) <= 0;
}
