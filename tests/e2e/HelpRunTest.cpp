#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandVersion = 104;

class HelpRunTest : public ProgramDriverTest {};

} // namespace

// The version box opens without any document and closes with its OK button, leaving the program
// running to a clean exit.
TEST_F(HelpRunTest, VersionBoxOpensWithoutADocumentAndCloses)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(ActiveTitle(), L"");
    Command(kCommandVersion);
    HWND box = WaitForDialog("the version box", L"バージョン情報");
    ASSERT_TRUE(box);
    Press(box, IDOK);
    ASSERT_TRUE(WaitForGone("the version box closes", box));
    ASSERT_TRUE(Exit());
}
