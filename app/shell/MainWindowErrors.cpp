#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

constexpr int kErrorOutOfMemoryFatal = 2;
constexpr int kErrorLoadFile = 3;
constexpr int kErrorSaveFile = 4;
constexpr int kErrorStateSilent = 2;

// Indexed by the application error code; "%s" stands for the file of codes 3 and 4.
const char* const kErrorMessages[] = {
    nullptr,
    "作業用メモリが不足しています。\n\nドキュメントを開いている場合は閉じてから実行してください。\nまたメモリに余裕があれば"
    "環境設定でメモリ上限を引き上げてください。\n",
    "作業用メモリを確保できませんでした。\n直ちにプログラムを終了してください。\n\n正常動作は期待できませんので\n別名で保"
    "存するか、保存せずそのまま終了する事をお勧めします。\n\nまたこの先はエラーが多発する可能性が高いので\nプログラム終了"
    "までエラー通知は行いません。\n",
    "ファイルが正しく読み込めませんでした。\n\n%s\n",
    "ファイルの保存に失敗しました。\n\n%s\n",
    "クリップボードのアクセスに失敗しました。\n",
    "クリップボードにあるデータには対応していません。\n",
    "空のレイヤーはクリップボードにコピーできません。\n",
    "パスレイヤーをサブレイヤーにすることはできません。\n",
    "画像サイズが対応範囲を超えています。\n",
    "コピーする画像が存在しません。\n",
    "履歴情報が破損しているために処理が完了できませんでした。\n",
    "データが破損しているために処理が完了できませんでした。\n",
    "一括変換に失敗しました。\n",
    "読み込んだ画像には現在の画像サイズ内に有効な画像が存在しませんでした。\n",
    "プラグインの実行中に問題が発生しました。\n",
    "コマンドの実行に失敗しました。\n",
    "一時ディレクトリへの保存に失敗しました。\n",
};
constexpr int kErrorCount = static_cast<int>(sizeof(kErrorMessages) / sizeof(kErrorMessages[0])) - 1;

} // namespace

// After the fatal memory message the program promises no further error noise, but a file that did not
// load or save is still named: keeping quiet there would let the user believe the work was saved.
// A file message without a path still shows its text, without the path line.
void MainWindow::ShowError(int code)
{
    if (code < 1 || code > kErrorCount)
        return;
    const bool fileMessage = code == kErrorLoadFile || code == kErrorSaveFile;
    if (errorState == kErrorStateSilent && !fileMessage)
        return;
    KRString text;
    if (!fileMessage) {
        text = kErrorMessages[code];
    } else if (!errorPath.IsEmpty()) {
        text = KRFormatString(kErrorMessages[code], errorPath.GetData());
    } else {
        // The format minus its "%s\n" line: the empty line before it goes too.
        text = KRFormatString(kErrorMessages[code], "");
        const int length = text.GetLength();
        if (length >= 2)
            text.Resize(length - 2);
    }
    AppShowMessageBox(this, false, text.GetData(), "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
    if (code == kErrorOutOfMemoryFatal)
        errorState = kErrorStateSilent;
    errorPath.Empty();
}

// Message 2 by another name: whoever reports that no working memory could be had silences the messages
// after it, as ShowError does.
void MainWindow::ShowWorkMemoryMessage()
{
    ShowError(kErrorOutOfMemoryFatal);
}
