#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../plugins/FakePluginControl.h"
#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandOpen = 32776;
constexpr int kCommandUndo = 32830;
constexpr int kCommandRepeatFilter = 32942;

// The program with three fake libraries of its own, each scripted to work: a format "fk", an image
// process under the image menu and a filter under the filter menu, each the last item of its menu.
// What the libraries are asked is written to a log.
class PluginRunTest : public ProgramDriverTest {
protected:
    void SetUp() override
    {
        ProgramDriverTest::SetUp();
        wchar_t module[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        const std::wstring tests(module);
        const std::wstring fakes = tests.substr(0, tests.find_last_of(L'\\')) + L"\\fake_plugins\\";
        for (const wchar_t* name : {L"fake_loader.dll", L"fake_image.dll", L"fake_filter.dll"})
            ASSERT_TRUE(CopyFileW((fakes + name).c_str(), (folder + L"\\plugin\\" + name).c_str(), FALSE))
                << Narrow(fakes + name);
        std::ofstream(Narrow(folder) + "\\plugin\\plugin.ini", std::ios::binary)
            << "[File]\nFile0=fake_loader.dll;fake\n[Image0]\nFile=fake_image.dll;fake\n"
               "[Filter0]\nFile=fake_filter.dll;fake\n";
        stepsPath = File("steps.log");
        SetEnvironmentVariableA(kFakePluginScriptVariable, "works");
        SetEnvironmentVariableA(kFakePluginStepsVariable, stepsPath.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA(kFakePluginScriptVariable, nullptr);
        SetEnvironmentVariableA(kFakePluginStepsVariable, nullptr);
    }
    std::string Steps() const
    {
        std::ifstream in(stepsPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The last item of the menu with the mnemonic, where the plug-ins' items follow the program's own,
    // chosen with the keyboard.
    bool ChoosePluginItem(wchar_t menuMnemonic)
    {
        if (!OpenMenuBarPopup(menuMnemonic))
            return false;
        PressKey(VK_END);
        PressKey(VK_RETURN);
        return WaitFor("the menu closes", [this] { return FindOpenMenu(program.Id()) == nullptr; });
    }
    // Chooses the plug-in item until the library's log shows the step: the first choice after the
    // open dialog closed can meet the frame while it still takes the activation back, and then the
    // keys go nowhere.
    bool RunFromMenu(wchar_t menuMnemonic, const std::string& step)
    {
        for (int attempt = 0; attempt < 3; attempt++) {
            if (!ChoosePluginItem(menuMnemonic))
                return false;
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < 5000) {
                if (Steps().find(step) != std::string::npos)
                    return true;
                Sleep(kPollInterval);
            }
        }
        ADD_FAILURE() << "the library never saw \"" << step << "\":\n" << Steps();
        return false;
    }
    // Saves the document as ov2 under the name and reads the file back.
    bool SaveAndRead(const char* name, SavedPicture& picture)
    {
        savedPath = File(name);
        return SaveAs() && ReadSavedPicture(savedPath, picture);
    }
    static uint32_t OnlyColour(const SavedPicture& picture)
    {
        if (picture.layers.size() != 1 || picture.layers[0].pixels.empty())
            return 0;
        for (uint32_t pixel : picture.layers[0].pixels) {
            if (pixel != picture.layers[0].pixels[0])
                return 0;
        }
        return picture.layers[0].pixels[0];
    }

    std::string stepsPath;
};

} // namespace

// A picture opened through a plug-in format, changed by a plug-in image process and put back by one
// undo, then changed by a plug-in filter from its menu and once more by the repeat command, which
// hands the filter the block it stored.
TEST_F(PluginRunTest, AFormatAnImageProcessAndAFilterFromTheirMenus)
{
    const std::string picture = File("picture.fk");
    std::ofstream(picture, std::ios::binary) << "fake";
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ChooseMenuItem(kCommandOpen));
    ASSERT_TRUE(AnswerOpenDialog(picture));
    ASSERT_TRUE(WaitForActive("the picture is open", L"picture.fk"));

    ASSERT_TRUE(RunFromMenu(L'I', "fake_image.dll Prepare batch=null\n"));
    ASSERT_TRUE(WaitForActive("the image process changed the picture", L"picture.fk*")) << Steps();
    ASSERT_TRUE(ChooseMenuItem(kCommandUndo));
    ASSERT_TRUE(WaitForActive("one undo takes it back", L"picture.fk"));
    SavedPicture undone;
    ASSERT_TRUE(SaveAndRead("undone.ov2", undone));
    EXPECT_EQ(undone.width, 4);
    EXPECT_EQ(undone.height, 3);
    EXPECT_EQ(OnlyColour(undone), 0xFF102030u);

    ASSERT_TRUE(RunFromMenu(L'T', "fake_filter.dll Prepare length=-1 batch=null\n"));
    ASSERT_TRUE(WaitForActive("the filter changed the picture", L"undone.ov2*"));
    ASSERT_TRUE(ChooseMenuItem(kCommandRepeatFilter));
    ASSERT_TRUE(WaitFor("the filter runs again", [this] {
        return Steps().find("fake_filter.dll Prepare length=4 ") != std::string::npos;
    }));
    SavedPicture filtered;
    ASSERT_TRUE(SaveAndRead("filtered.ov2", filtered));
    EXPECT_EQ(OnlyColour(filtered), 0xFF0000FFu);
    ASSERT_TRUE(Exit());

    const std::string steps = Steps();
    EXPECT_NE(steps.find("fake_loader.dll LoaderDispose handle\n"), std::string::npos) << steps;
    EXPECT_NE(steps.find("fake_image.dll Prepare batch=null\n"
                         "fake_image.dll Phase2 0\n"
                         "fake_image.dll Execute4 0 0 -1\n"
                         "fake_image.dll apply 1\n"
                         "fake_image.dll Dispose handle\n"),
              std::string::npos)
        << steps;
    EXPECT_NE(steps.find("fake_filter.dll Prepare length=-1 batch=null\n"
                         "fake_filter.dll Execute2 handle insert=0\n"
                         "fake_filter.dll apply 1\n"
                         "fake_filter.dll store 1\n"
                         "fake_filter.dll Dispose handle\n"
                         "fake_filter.dll Prepare length=4 batch=null\n"),
              std::string::npos)
        << steps;
}
