#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "PluginTestSupport.h"
#include "app/commands/CommandProcess.h"
#include "app/document/FileImageAccess.h"

namespace {

std::string& LogPath()
{
    static std::string path;
    return path;
}

void Note(const char* line)
{
    std::ofstream(LogPath(), std::ios::app | std::ios::binary) << line << "\n";
}

// A command, a saver and a loader that note in the fakes' log when they are deleted.
class NotingCommand : public CommandProcess {
public:
    NotingCommand() : CommandProcess(1) {}
    ~NotingCommand() override { Note("command"); }
    CommandProcess* Clone() override { return nullptr; }
    KRString GetName() override { return KRString(); }
    int GetCategory() override { return kCategoryHelp; }
    int Execute(DocumentWindow*) override { return -1; }
    bool ExecuteBatch(DocumentWindow*) override { return false; }
};

class NotingSaver : public FileImageSaver {
public:
    ~NotingSaver() override { Note("saver"); }
};

class NotingLoader : public FileImageLoader {
public:
    ~NotingLoader() override { Note("loader"); }
};

class PluginShutDownTest : public PluginFolderTest {
protected:
    void SetUp() override
    {
        PluginFolderTest::SetUp();
        LogPath() = temp.File("lifetime.log");
        SetEnvironmentVariableA(kFakePluginLogVariable, LogPath().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA(kFakePluginLogVariable, nullptr);
        PluginFolderTest::TearDown();
    }
    std::string Log()
    {
        std::ifstream in(LogPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

// The commands, savers and loaders call into the libraries, so they go first; each library is
// detached once, when the last entry that loaded it goes.
TEST_F(PluginShutDownTest, PluginListsGoAfterCommandsSaversAndLoaders)
{
    CopyFake("file3");
    CopyFake("image");
    CopyFake("filter");
    WriteIni("[File]\nFile0=fake_file3.dll;a\n"
             "[Image0]\nFile=fake_image.dll;b\n[Image1]\nFolder=F\nFile0=fake_image.dll;c\n"
             "[Filter0]\nFile=fake_filter.dll;d\n");
    ASSERT_EQ(main.LoadPlugins(), 1);
    ASSERT_EQ(main.commands.GetCount(), 3);
    main.commands.Add(new NotingCommand);
    main.savers.Add(new NotingSaver);
    main.loaders.Add(new NotingLoader);

    main.DeleteCommandsAndPlugins();
    EXPECT_EQ(Log(), "attach fake_file3.dll\nattach fake_image.dll\nattach fake_filter.dll\n"
                     "command\nsaver\nloader\n"
                     "detach fake_file3.dll\ndetach fake_image.dll\ndetach fake_filter.dll\n");
    EXPECT_EQ(main.filePlugins.GetCount(), 0);
    EXPECT_EQ(main.imagePlugins.GetCount(), 0);
    EXPECT_EQ(main.filterPlugins.GetCount(), 0);
}

// A main window that never had a frame (and so no menus) still releases its libraries when it goes.
TEST_F(PluginShutDownTest, TheMainWindowReleasesItsLibrariesWhenItGoes)
{
    CopyFake("filter");
    WriteIni("[Filter0]\nFile=fake_filter.dll;d\n");
    {
        MainWindow other;
        other.programDirectory = main.programDirectory;
        ASSERT_EQ(other.LoadPlugins(), 1);
        ASSERT_NE(GetModuleHandleA(PluginPath("fake_filter.dll").c_str()), nullptr);
        for (int i = 0; i < other.commands.GetCount(); i++)
            delete other.commands[i];
        other.commands.RemoveAll();
    }
    EXPECT_EQ(GetModuleHandleA(PluginPath("fake_filter.dll").c_str()), nullptr);
}
