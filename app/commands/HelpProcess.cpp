#include "app/commands/CommandClasses.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int32_t kCommandShowHelp = 33007;
constexpr int32_t kCommandShowSite = 33008;
constexpr int32_t kCommandVersion = 104;

} // namespace

KRString HelpProcess::GetName()
{
    switch (id) {
    case kCommandShowHelp:
        return KRString("ヘルプを表示");
    case kCommandShowSite:
        return KRString("サイトを表示");
    case kCommandVersion:
        return KRString("バージョン");
    default:
        return KRString();
    }
}

// The version box belongs to the frame, which shows it also without a document; the pages open in
// other programs, so nothing here is ever done to a document.
int HelpProcess::Execute(DocumentWindow*)
{
    MainWindow* main = GetMainWindow();
    switch (id) {
    case kCommandShowHelp:
        if (main)
            main->ShowHelp();
        return kCommandNothingDone;
    case kCommandShowSite:
        if (main)
            main->OpenWebPage(nullptr);
        return kCommandNothingDone;
    case kCommandVersion:
        return kCommandPassToFrame;
    default:
        return kCommandNothingDone;
    }
}
