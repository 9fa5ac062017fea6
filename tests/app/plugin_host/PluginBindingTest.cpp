/*
 * Binds small fake libraries through "plugin.ini" and checks which plug-ins, loaders, savers and
 * commands come out. A test copies a fake into the plug-in folder, may open it itself to set the
 * answers in its control block, writes the file and calls LoadPlugins, then reads the lists of
 * main and the calls the fake recorded. The control block lies in the library's own memory, so it
 * must be set before LoadPlugins and read before the last reference goes. Tests that loop over
 * rows empty the lists of main for each row, since plug-ins left over would shift the counts and
 * hold references.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "PluginTestSupport.h"
#include "app/commands/CommandProcess.h"
#include "app/plugin_host/FilePlugin.h"
#include "app/plugin_host/ImagePlugin.h"
#include "app/plugin_host/PluginHostFunctions.h"
#include "app/plugin_host/PluginImageLoader.h"
#include "app/plugin_host/PluginImageProcess.h"

namespace {

class PluginBindingTest : public PluginFolderTest {};

// The array is taken by reference so that its length of 4 is part of the type. Any level that is
// not zero becomes '1', lowest level first: 1, 1, 0, 0 gives "1100".
std::string Levels(const uint8_t (&levels)[4])
{
    std::string text;
    for (uint8_t level : levels)
        text += level ? '1' : '0';
    return text;
}

} // namespace

// The exports decide everything: a saver-only library gives no loader, a loader-only one a loader
// without a saver, and the levels climb only as far as every function of a level is there. The
// plug-in formats stand behind hdi and ov2, and a loader knows its saver's index.
TEST_F(PluginBindingTest, FileFormatsAndTheirLevelsFollowTheExports)
{
    // The level strings have the form Levels returns. Their first character also decides whether a
    // loader or a saver is expected at all.
    struct Row {
        const char* variant;
        const char* reader;
        const char* writer;
    };
    const Row rows[] = {
        {"saver", "0000", "1000"},
        {"loader", "1000", "0000"},
        {"file2", "1100", "1100"},
        {"file3", "1110", "1110"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variant);
        // The built-in formats go with the plug-ins of the last row and have to be added again
        // before LoadPlugins, or the plug-in's format would not land at index 2.
        main.DeleteCommandsAndPlugins();
        main.AddBuiltInFormats();
        CopyFake(row.variant);
        WriteIni(std::string("[File]\nFile0=fake_") + row.variant + ".dll;fmt\n");
        // The 1 means that the file was read, not that one plug-in was bound: an empty file gives
        // 1 as well, a missing one 0.
        ASSERT_EQ(main.LoadPlugins(), 1);

        ASSERT_EQ(main.filePlugins.GetCount(), 1);
        auto* plugin = dynamic_cast<FilePlugin*>(main.filePlugins[0]->plugin);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(Levels(plugin->readerLevels), row.reader);
        EXPECT_EQ(Levels(plugin->writerLevels), row.writer);
        EXPECT_EQ(S(plugin->extension), "fk");
        EXPECT_EQ(S(plugin->name), "fmt");

        const bool reads = row.reader[0] == '1';
        const bool writes = row.writer[0] == '1';
        // Two built-in formats plus at most one from the plug-in: "saver" leaves 2 loaders and 3
        // savers, "file2" makes it 3 and 3.
        ASSERT_EQ(main.loaders.GetCount(), reads ? 3 : 2);
        ASSERT_EQ(main.savers.GetCount(), writes ? 3 : 2);
        EXPECT_EQ(S(main.loaders[1]->GetExtension()), "ov2") << "the plug-ins come after the built-in formats";
        if (writes) {
            EXPECT_EQ(main.savers[2]->GetOwnSaverIndex(), 2);
            EXPECT_EQ(S(main.savers[2]->GetDescription()), "fmt");
        }
        if (reads) {
            // Loader and saver share index 2 only because both lists start with two built-in
            // formats. The "loader" row has no saver, so its loader answers -1.
            EXPECT_EQ(main.loaders[2]->GetSaverIndex(), writes ? 2 : -1);
            // The library's extension is "fk" and the file's is "FK", so this finds the loader
            // only if case is ignored.
            EXPECT_EQ(main.FindLoader("a.FK", -1), main.loaders[2]);
            EXPECT_EQ(main.loaders[2]->HasLayerSupport(), row.reader[1] == '1');
            EXPECT_EQ(main.loaders[2]->HasPathSupport(), row.reader[2] == '1');
            // No row reaches the fourth reader level; each reader string ends in '0'.
            EXPECT_FALSE(main.loaders[2]->HasLevel4Support());
        }
    }
}

// A name is measured one byte past its limit of 40, an extension list past its 8; phases run 1 to 10.
TEST_F(PluginBindingTest, NamesExtensionsAndPhasesOutsideTheirLimitsFailTheEntry)
{
    // An empty name and a null name are different cases: with an empty one the plug-in ends up
    // named after its selector "x", with a null one the entry fails. The phases count only in the
    // image rows.
    struct Row {
        const char* what;
        const char* variant;
        std::string name;
        bool nameNull;
        std::string extension;
        int phases;
        bool binds;
    };
    // The separator counts towards the extension limit: "jpg;jpeg" is 3 + 1 + 4 = 8 and binds,
    // "jpg;jpeg2" is 9 and does not.
    const Row rows[] = {
        {"name of 40", "file3", std::string(40, 'n'), false, "", 1, true},
        {"name of 41", "file3", std::string(41, 'n'), false, "", 1, false},
        {"no name", "file3", "", true, "", 1, false},
        {"extensions of 8", "file3", "", false, "jpg;jpeg", 1, true},
        {"extensions of 9", "file3", "", false, "jpg;jpeg2", 1, false},
        {"1 phase", "image", "", false, "", 1, true},
        {"10 phases", "image", "", false, "", 10, true},
        {"no phase", "image", "", false, "", 0, false},
        {"11 phases", "image", "", false, "", 11, false},
    };
    CopyFake("file3");
    CopyFake("image");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        main.DeleteCommandsAndPlugins();
        const bool image = std::string(row.variant) == "image";
        // Opened before the program loads the same path, so both share one module and the answers
        // set below are the ones LoadPlugins meets.
        FakeLibrary fake(PluginPath(std::string("fake_") + row.variant + ".dll"));
        ASSERT_NE(fake.control, nullptr);
        // snprintf cuts at the size of the array. A longer name in a row needs an array with room
        // for it and its terminator, or the row would quietly test a shorter name.
        snprintf(fake.control->name, sizeof(fake.control->name), "%s", row.name.c_str());
        fake.control->nameNull = row.nameNull;
        snprintf(fake.control->extension, sizeof(fake.control->extension), "%s", row.extension.c_str());
        fake.control->phaseCount = row.phases;
        WriteIni(image ? "[Image0]\nFile=fake_image.dll;x\n" : "[File]\nFile0=fake_file3.dll;x\n");
        ASSERT_EQ(main.LoadPlugins(), 1);

        // The two kinds fail differently: a refused image entry keeps its place in the list with a
        // null plug-in and gets no command, while a refused file entry is not in the list at all.
        if (image) {
            PluginBase* plugin = main.imagePlugins[0]->plugin;
            EXPECT_EQ(plugin != nullptr, row.binds);
            // 200 is the command of group Image0. Image1 has 210, so the numbers go up by ten for
            // each group.
            EXPECT_EQ(main.FindCommand(200) != nullptr, row.binds);
            if (plugin) {
                EXPECT_EQ(static_cast<ImagePlugin*>(plugin)->phaseCount, row.phases);
            }
        } else {
            EXPECT_EQ(main.filePlugins.GetCount(), row.binds ? 1 : 0);
            if (row.binds) {
                EXPECT_EQ(S(main.filePlugins[0]->plugin->name), row.name.empty() ? "x" : row.name);
            }
        }
        // The program lets go first. After the fake's own release, only a reference the program
        // had kept could still hold the module.
        main.DeleteCommandsAndPlugins();
        // Bound or not, the program holds no reference once its lists are gone.
        fake.Release();
        EXPECT_EQ(GetModuleHandleA(PluginPath(std::string("fake_") + row.variant + ".dll").c_str()), nullptr);
    }
}

// The program fills no more of the library's table than its size makes room for, fills nothing of a
// table filled before, and refuses a table it does not know; a refused library is released.
TEST_F(PluginBindingTest, UtilityTableIsFilledAsFarAsItsSizeReaches)
{
    // An address that is compared and never called. Finding it again after the load shows that the
    // entry was not overwritten.
    const auto preset = reinterpret_cast<PluginHostGetImageFunction>(static_cast<uintptr_t>(0x1234));
    struct Row {
        const char* what;
        uint64_t size;
        bool null;
        bool presetFirst;
        bool binds;
        int filledUpTo; // entries 1 .. filledUpTo are the program's
    };
    // With 8-byte pointers the size field and seven entries make 64 bytes. The entries are filled
    // in two steps, not one by one: 24 bytes admit the first two and only 64 admit the other five.
    // So 56 still gives 2, and 16 gives 0 although one entry would fit.
    const Row rows[] = {
        {"size 64", 64, false, false, true, 7}, {"size 56", 56, false, false, true, 2},
        {"size 24", 24, false, false, true, 2}, {"size 16", 16, false, false, true, 0},
        {"size 65", 65, false, false, false, 0}, {"no table", 64, true, false, false, 0},
        {"entry 1 set", 64, false, true, true, 0},
    };
    CopyFake("image");
    const std::string path = PluginPath("fake_image.dll");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        main.DeleteCommandsAndPlugins();
        FakeLibrary fake(path);
        ASSERT_NE(fake.control, nullptr);
        // A reference into the library's memory, so the checks below see what the program wrote
        // there. With a refused library it ends at fake.Release(), which is why the entries are
        // compared before that.
        PluginUtilityTable& table = fake.control->table;
        // Clears the entries, because a first entry that is not null makes the program take the
        // table as filled before.
        table = PluginUtilityTable{};
        table.size = row.size;
        table.getImage = row.presetFirst ? preset : nullptr;
        fake.control->utilityNull = row.null;
        WriteIni("[Image0]\nFile=fake_image.dll;x\n");
        ASSERT_EQ(main.LoadPlugins(), 1);

        EXPECT_EQ(main.imagePlugins[0]->plugin != nullptr, row.binds);
        // The preset row binds although nothing is filled: its first entry keeps the old address
        // and the others stay null.
        EXPECT_EQ(table.getImage, row.presetFirst ? preset : row.filledUpTo >= 1 ? PluginHostGetImage : nullptr);
        EXPECT_EQ(table.freeBuffer, row.filledUpTo >= 2 ? PluginHostFreeBuffer : nullptr);
        EXPECT_EQ(table.openDialog, row.filledUpTo >= 7 ? PluginHostOpenDialog : nullptr);
        EXPECT_EQ(table.saveDialog, row.filledUpTo >= 7 ? PluginHostSaveDialog : nullptr);
        EXPECT_EQ(table.listDocuments, row.filledUpTo >= 7 ? PluginHostListDocuments : nullptr);
        EXPECT_EQ(table.freeBufferAgain, row.filledUpTo >= 7 ? PluginHostFreeBuffer : nullptr);
        EXPECT_EQ(table.getTempDirectory, row.filledUpTo >= 7 ? PluginHostGetTempDirectory : nullptr);
        // The test's own reference has to go before the next check, or the module would be found
        // even for a refused library. GetModuleHandleA itself adds no reference.
        fake.Release();
        EXPECT_EQ(GetModuleHandleA(path.c_str()) != nullptr, row.binds) << "a refused library is released";
        main.DeleteCommandsAndPlugins();
    }
}

// An image process that exports ImagePluginAdjustScale only under its decorated name binds without
// it; the process's own questions are asked once, with the selector.
TEST_F(PluginBindingTest, ImageProcessesBindWithWhatTheyExport)
{
    CopyFake("image");
    CopyFake("image_old");
    FakeLibrary full(PluginPath("fake_image.dll"));
    FakeLibrary old(PluginPath("fake_image_old.dll"));
    ASSERT_NE(full.control, nullptr);
    ASSERT_NE(old.control, nullptr);
    // The size answer is set to no because a process that is not asked counts as yes; only so can
    // the two cases be told apart below.
    full.control->sizeChange = 0;
    full.control->batchEnable = 0;
    // Makes sure the fake really has the function under this name. Without that, the null
    // adjustScale below would not show that the decorated name is passed over.
    ASSERT_NE(GetProcAddress(old.module, "_Z22ImagePluginAdjustScalePKcPviiPdS2_"), nullptr)
        << "the decorated export is there";
    WriteIni("[Image0]\nFile=fake_image.dll;new\n[Image1]\nFile=fake_image_old.dll;old\n");
    ASSERT_EQ(main.LoadPlugins(), 1);

    auto* newer = dynamic_cast<ImagePlugin*>(main.imagePlugins[0]->plugin);
    auto* older = dynamic_cast<ImagePlugin*>(main.imagePlugins[1]->plugin);
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(older, nullptr);
    EXPECT_NE(newer->adjustScale, nullptr);
    EXPECT_EQ(older->adjustScale, nullptr);
    // One of the execute versions is enough: this library has the second but not the fourth and
    // still binds.
    EXPECT_NE(older->execute2, nullptr);
    EXPECT_EQ(older->execute4, nullptr);
    EXPECT_TRUE(older->IsSizeChange()) << "not asked: the process may change the size";
    EXPECT_FALSE(older->IsBatchEnabled()) << "no batch pair";
    EXPECT_FALSE(newer->IsSizeChange());
    EXPECT_FALSE(newer->IsBatchEnabled()) << "the library said no";
    // The whole record is compared, so order and number of calls count: name, utility table,
    // phases, then the two questions. The table request carries no selector and shows as (null).
    EXPECT_EQ(full.Calls(), "PluginGetName new\nPluginGetUtility (null)\nImagePluginGetPhase new\n"
                            "ImagePluginIsSizeChange new\nImagePluginIsBatchEnable new\n");
    auto* process = dynamic_cast<PluginImageProcess*>(main.FindCommand(210));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->plugin, older);
    EXPECT_EQ(S(process->GetName()), "old");
    EXPECT_EQ(process->GetCategory(), kCategoryImage);
}

// A filter needs its prepare, dialog, one execute and dispose; its reader functions give it levels
// as a loader's do.
TEST_F(PluginBindingTest, FiltersBindTheirReaderFunctionsToo)
{
    // The image library is named in a filter group on purpose. It loads, but lacks the functions a
    // filter needs.
    CopyFake("filter");
    CopyFake("image");
    WriteIni("[Filter0]\nFile=fake_filter.dll;blur\n[Filter1]\nFile=fake_image.dll;x\n");
    ASSERT_EQ(main.LoadPlugins(), 1);

    auto* filter = dynamic_cast<FilterPlugin*>(main.filterPlugins[0]->plugin);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(Levels(filter->readerLevels), "1000");
    EXPECT_TRUE(filter->IsBatchEnabled());
    EXPECT_NE(filter->execute2, nullptr);
    // The group keeps its place in the list with a null plug-in, and no command is made for it at
    // 310.
    EXPECT_EQ(main.filterPlugins[1]->plugin, nullptr) << "an image process is no filter";
    auto* process = dynamic_cast<PluginFilterProcess*>(main.FindCommand(300));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(S(process->GetName()), "blur");
    EXPECT_EQ(process->GetCategory(), kCategoryFilter);
    EXPECT_EQ(main.FindCommand(310), nullptr);
}

// The selector is the text after the first ';' (a double-byte character's second byte is no ';'),
// null without one; an empty library name loads nothing.
TEST_F(PluginBindingTest, EntryValuesSplitAtTheFirstSemicolon)
{
    // A null selector stands for an entry without ';', an empty one for an entry that ends in it.
    struct Row {
        const char* value;
        const char* library;
        const char* selector; // null: none
    };
    // In the last row the '.' ends the escape \x3B. A hex digit in its place would be read as part
    // of the escape.
    const Row rows[] = {
        {"a.dll;gray", "a.dll", "gray"},
        {"a.dll", "a.dll", nullptr},
        {"a.dll;", "a.dll", ""},
        {";gray", "", "gray"},
        {"a.dll;x;y", "a.dll", "x;y"},
        // 0x95 0x3B is no double-byte character of code page 932's, but 0x95 is a lead byte: the
        // byte after it is skipped wherever it falls.
        {"\x95\x3B.dll;s", "\x95\x3B.dll", "s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // The split works on the text alone; no library needs to exist for it.
        const PluginEntryValue entry = SplitPluginEntryValue(row.value);
        EXPECT_EQ(S(entry.library), row.library);
        // The flag is what keeps "a.dll" and "a.dll;" apart, since the selector text is empty in
        // the second case as well.
        EXPECT_EQ(entry.hasSelector, row.selector != nullptr);
        if (row.selector) {
            EXPECT_EQ(S(entry.selector), row.selector);
        }
    }
}

// Three entries cover the edge cases of the split in a real load: no library name, no selector,
// and an empty selector. The last two name the same library, so both write into one record.
TEST_F(PluginBindingTest, SelectorsReachTheLibraryAsWritten)
{
    CopyFake("image");
    FakeLibrary fake(PluginPath("fake_image.dll"));
    ASSERT_NE(fake.control, nullptr);
    std::strcpy(fake.control->name, "named"); // an empty selector would otherwise give an empty name
    WriteIni("[Image0]\nFile=;gray\n[Image1]\nFile=fake_image.dll\n[Image2]\nFile=fake_image.dll;\n");
    ASSERT_EQ(main.LoadPlugins(), 1);

    EXPECT_EQ(main.imagePlugins[0]->plugin, nullptr) << "no library name";
    ASSERT_NE(main.imagePlugins[1]->plugin, nullptr);
    ASSERT_NE(main.imagePlugins[2]->plugin, nullptr);
    EXPECT_EQ(main.imagePlugins[1]->plugin->GetSelector(), nullptr);
    EXPECT_STREQ(main.imagePlugins[2]->plugin->GetSelector(), "");
    // Position 0 means that this is the very first call recorded: Image0 has no library to call,
    // and Image1 is bound before Image2.
    EXPECT_EQ(fake.Calls().find("PluginGetName (null)\n"), 0u) << fake.Calls();
    EXPECT_NE(fake.Calls().find("ImagePluginGetPhase (null)\n"), std::string::npos) << "every later call too";
    EXPECT_NE(fake.Calls().find("PluginGetName \n"), std::string::npos) << "an empty selector is not null";
}

// Two entries naming one library load it twice: each plug-in holds its own reference.
TEST_F(PluginBindingTest, OneLibraryInTwoEntriesIsLoadedTwice)
{
    // No FakeLibrary is opened here. It would hold a third reference, and the module would still
    // be there after both plug-ins are unloaded.
    CopyFake("filter");
    const std::string path = PluginPath("fake_filter.dll");
    WriteIni("[Filter0]\nFile=fake_filter.dll;blur\n[Filter1]\nFile=fake_filter.dll;sharp\n");
    ASSERT_EQ(main.LoadPlugins(), 1);

    PluginBase* first = main.filterPlugins[0]->plugin;
    PluginBase* second = main.filterPlugins[1]->plugin;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(S(first->name), "blur");
    EXPECT_EQ(S(second->name), "sharp");
    // Gives back only the reference of this plug-in, so the module has to stay until the second
    // Unload.
    first->Unload();
    EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr) << "the second reference keeps it";
    EXPECT_EQ(S(first->selector), "blur") << "the selector stays";
    EXPECT_TRUE(first->name.IsEmpty());
    second->Unload();
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

// Without "plugin.ini" nothing is loaded and the menus stay as the resource has them.
TEST_F(PluginBindingTest, WithoutTheFileNothingChanges)
{
    // Taken before the load, because the menus have items of their own and only a change would
    // matter.
    const int imageItems = GetMenuItemCount(ImageMenu());
    const int filterItems = GetMenuItemCount(FilterMenu());
    EXPECT_EQ(main.LoadPlugins(), 0);
    EXPECT_EQ(main.filePlugins.GetCount(), 0);
    EXPECT_EQ(main.imagePlugins.GetCount(), 0);
    EXPECT_EQ(main.filterPlugins.GetCount(), 0);
    EXPECT_EQ(main.commands.GetCount(), 0);
    EXPECT_EQ(GetMenuItemCount(ImageMenu()), imageItems);
    EXPECT_EQ(GetMenuItemCount(FilterMenu()), filterItems);

    // A file read with nothing in it still gives each list its ten groups.
    WriteIni("# nothing\n");
    EXPECT_EQ(main.LoadPlugins(), 1);
    EXPECT_EQ(main.filePlugins.GetCount(), 0);
    // The image and filter lists have a place for every group, bound or not, while the file list
    // grows only with entries that bind. With no plug-in in the groups the menu gets no item.
    EXPECT_EQ(main.imagePlugins.GetCount(), 10);
    EXPECT_EQ(main.filterPlugins.GetCount(), 10);
    EXPECT_EQ(GetMenuItemCount(ImageMenu()), imageItems);
}

// A library that cannot be loaded leaves one trace-log line and nothing else. A name that would leave
// the plug-in folder is dropped before anything is loaded, even when a library lies where it points.
TEST_F(PluginBindingTest, LibrariesLoadOnlyFromInsideThePluginFolder)
{
    // A real, loadable library lies outside, so the refusals below come from the rule and not from
    // a missing file.
    CopyFake("image", temp.File("outside.dll"));
    CreateDirectoryA(PluginPath("sub").c_str(), nullptr);
    CopyFake("image", PluginPath("sub\\inside.dll"));
    const std::string outside = temp.File("outside.dll");
    // Only Image0 and Image5 name something inside the folder. Image1 climbs out directly and
    // Image3 does so after entering "sub". Image2 gives the full path; Image4 gives the same path
    // without its drive, as substr(2) cuts off the two characters of "C:".
    const std::string ini = "[Image0]\nFile=missing.dll;a\n"
                            "[Image1]\nFile=..\\outside.dll;b\n"
                            "[Image2]\nFile=" + outside + ";c\n"
                            "[Image3]\nFile=sub\\..\\..\\outside.dll;d\n"
                            "[Image4]\nFile=\\" + outside.substr(2) + ";e\n"
                            "[Image5]\nFile=sub\\inside.dll;f\n";
    WriteIni(ini);
    // Starts right before the load, so that the captured text holds only what LoadPlugins writes.
    TraceCapture trace;
    ASSERT_EQ(main.LoadPlugins(), 1);

    EXPECT_EQ(GetModuleHandleA(outside.c_str()), nullptr) << "nothing was loaded from outside the folder";
    // Group 0 fails because its file is missing, groups 1 to 4 because they point outside. Only
    // the first gets as far as loading, hence the single log line.
    for (int g = 0; g < 5; g++)
        EXPECT_EQ(main.imagePlugins[g]->plugin, nullptr) << g;
    ASSERT_NE(main.imagePlugins[5]->plugin, nullptr) << "a sub-folder is inside";
    char full[MAX_PATH] = {};
    // The log shows the full, normalised path, so the expected text is built the same way. The
    // comparison stops before the error number, which comes from the system.
    GetFullPathNameA(PluginPath("missing.dll").c_str(), MAX_PATH, full, nullptr);
    const std::string text = trace.Text();
    const std::string expected = std::string("LoadLibrary failed. dll:") + full + " error:";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The first line break being the last character means that there is exactly one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line only: " << text;
}

// The pieces of the containment rule: the path loaded is the normalised one below the folder.
TEST_F(PluginBindingTest, LibraryPathsAreResolvedBelowTheFolder)
{
    const KRString folder = KRString((PluginFolder() + "\\").c_str());
    char full[MAX_PATH] = {};
    GetFullPathNameA((PluginFolder() + "\\sub\\a.dll").c_str(), MAX_PATH, full, nullptr);
    struct Row {
        const char* library;
        bool inside;
    };
    // The dots are resolved before the check: "sub\..\a.dll" ends in the folder and passes, while
    // "sub/../../a.dll" goes down one step and up two. Forward slashes count as separators, and a
    // ':' is refused even in a plain file name.
    const Row rows[] = {
        {"a.dll", true},         {"sub\\a.dll", true},   {"sub\\..\\a.dll", true}, {"..\\a.dll", false},
        {"sub/../../a.dll", false}, {"C:\\a.dll", false}, {"\\a.dll", false},      {"/a.dll", false},
        {"\\\\host\\share\\a.dll", false}, {"a.dll:stream", false}, {"", false},  {"..", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.library);
        // An empty result is how a refusal is reported.
        const KRString resolved = ResolvePluginLibraryPath(folder, KRString(row.library));
        EXPECT_EQ(!resolved.IsEmpty(), row.inside) << S(resolved);
    }
    EXPECT_EQ(S(ResolvePluginLibraryPath(folder, KRString("sub\\.\\a.dll"))), full);
}

// Each reader step calls the newest version the library exports and no other; the first pixel
// version, which has no sub-layer index, answers only for a layer itself.
TEST_F(PluginBindingTest, ReaderStepsCallTheNewestExportedVersionOnly)
{
    // The calls are the complete expected record, in order. A step without any exported version
    // leaves no line.
    struct Row {
        const char* variant;
        const char* calls;
    };
    const Row rows[] = {
        {"loader", "LoaderPluginGetInfo s\nLoaderPluginGetLayerInfo s\nLoaderPluginGetLayerPixel s\n"},
        {"file2", "LoaderPluginGetInfo s\nLoaderPluginGetLayerInfo2 s\nLoaderPluginGetSubLayerInfo s\n"
                  "LoaderPluginGetLayerPixel2 s\nLoaderPluginGetLayerPixel2 s\n"},
        {"file3", "LoaderPluginGetInfo2 s\nLoaderPluginGetPathBrush s\nLoaderPluginGetLayerInfo2 s\n"
                  "LoaderPluginGetSubLayerInfo3 s\nLoaderPluginGetLayerPixel2 s\nLoaderPluginGetLayerPixel2 s\n"
                  "LoaderPluginGetPathCp s\nLoaderPluginGetPathFill s\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variant);
        main.DeleteCommandsAndPlugins();
        CopyFake(row.variant);
        FakeLibrary fake(PluginPath(std::string("fake_") + row.variant + ".dll"));
        ASSERT_NE(fake.control, nullptr);
        WriteIni(std::string("[File]\nFile0=fake_") + row.variant + ".dll;s\n");
        ASSERT_EQ(main.LoadPlugins(), 1);
        ASSERT_EQ(main.filePlugins.GetCount(), 1);
        PluginBase* plugin = main.filePlugins[0]->plugin;
        // Drops the calls made while binding, so that the record holds the reader steps alone.
        fake.control->callsUsed = 0;

        int32_t v[12] = {};
        uint32_t colour = 0;
        char name[kPluginLayerNameSize] = {};
        uint8_t grid[16] = {};
        uint32_t pixels[4] = {};
        PluginPathBrushRecord brush = {};
        PluginPathCpRecord point = {};
        PluginPathFillRecord fill = {};
        // All steps are run for every variant, whatever its level. From eight steps "loader"
        // records three calls, since it has nothing for path data or sub-layers.
        plugin->LoaderGetInfo(nullptr, &v[0], &v[1], &v[2], &colour, grid, &v[3]);
        plugin->LoaderGetPathBrush(nullptr, 0, &brush);
        plugin->LoaderGetLayerInfo(nullptr, 0, name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
        plugin->LoaderGetSubLayerInfo(nullptr, 0, 0, name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
        // The index -1 means the layer itself and 0 its first sub-layer. "loader" records only
        // this call; "file2" and "file3" record both.
        plugin->LoaderGetLayerPixel(nullptr, 0, -1, pixels);
        EXPECT_EQ(plugin->LoaderGetLayerPixel(nullptr, 0, 0, pixels), false);
        plugin->LoaderGetPathCp(nullptr, 0, 0, 0, &point);
        plugin->LoaderGetPathFill(nullptr, 0, 0, &fill);
        EXPECT_EQ(fake.Calls(), row.calls);
    }
}
