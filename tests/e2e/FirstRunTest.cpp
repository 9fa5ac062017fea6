/*
 * Drives the real program through two runs in one temporary folder and checks what survives
 * between them. The first run saves a new document, reopens it by way of a second process and then
 * from the recent list. After its exit, the saved picture and the settings files are read from
 * disk, and the second run starts from those same files.
 */
#include "ProgramDriver.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"

namespace {

using namespace e2e;

class FirstRunTest : public ProgramDriverTest {};

bool SamePath(KRString a, KRString b)
{
    // Both sides lose a closing backslash first, so a folder matches whichever way it was stored.
    return KREqualNoCase(KRRemoveBackslash(a), KRRemoveBackslash(b));
}

} // namespace

TEST_F(FirstRunTest, NewSaveCloseReopenAndExitKeepTheSettings)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument());
    ASSERT_TRUE(SaveAs());
    EXPECT_TRUE(TempFolder::Exists(savedPath));
    EXPECT_TRUE(temp.List("*.tmp.*").empty());

    ASSERT_TRUE(ChooseMenuItem(kCommandClose));
    ASSERT_TRUE(WaitForNoDocument("closing the saved document"));

    // A second start hands its file to the running one and ends.
    Program second;
    // The quotes keep a path with spaces one argument.
    ASSERT_TRUE(second.Start(exe, folder, L" \"" + Widen(savedPath) + L"\""));
    ASSERT_TRUE(WaitFor("the second start ends", [&] { return second.HasEnded(); }));
    EXPECT_EQ(second.ExitCode(), 0u);
    ASSERT_TRUE(WaitForActive("the handed-over file", L"out.ov2"));

    // Without this close, the title awaited below would already be there and prove nothing about
    // the recent list.
    ASSERT_TRUE(ChooseMenuItem(kCommandClose));
    ASSERT_TRUE(WaitForNoDocument("closing the handed-over file"));
    ASSERT_TRUE(ChooseMenuItem(kCommandRecentOpened));
    ASSERT_TRUE(WaitForActive("the first recent file", L"out.ov2"));
    ASSERT_TRUE(Exit());

    // What the run left behind.
    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    ASSERT_EQ(picture.layers.size(), 1u);
    EXPECT_EQ(picture.layers[0].name, "描画レイヤー1");

    const std::string config = TempFolder::ReadAll(File("Config.dat"));
    ASSERT_GE(config.size(), 12u);
    // The explicit length 12 keeps the three zero bytes; a plain literal would end after nine
    // characters.
    EXPECT_EQ(config.substr(0, 12), std::string("KRo2COnf\x05\0\0\0", 12));
    MainWindow settings;
    settings.configPath = File("Config.dat").c_str();
    EXPECT_TRUE(settings.ReadConfig());
    EXPECT_EQ(settings.newWidth, 64);
    EXPECT_EQ(settings.newHeight, 48);
    // These counts guard the [0] lookups below.
    ASSERT_GE(settings.recentOpened.GetCount(), 1);
    ASSERT_GE(settings.recentSaved.GetCount(), 1);
    ASSERT_GE(settings.recentFolders.GetCount(), 1);
    EXPECT_TRUE(KREqualNoCase(settings.recentOpened[0], KRString(savedPath.c_str())));
    EXPECT_TRUE(KREqualNoCase(settings.recentSaved[0], KRString(savedPath.c_str())));
    EXPECT_TRUE(SamePath(settings.recentFolders[0], KRString(temp.Path().c_str())));
    EXPECT_EQ(TempFolder::ReadAll(File("Window.dat")).size(), 164u);
    // The keyboard settings, whose OK writes this file, are not opened in this run.
    EXPECT_FALSE(TempFolder::Exists(File("Accelerator.dat")));

    // A second run in the same folder finds the file through its recent list.
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ChooseMenuItem(kCommandRecentOpened));
    ASSERT_TRUE(WaitForActive("the recent file of the second run", L"out.ov2"));
    ASSERT_TRUE(Exit());
}
