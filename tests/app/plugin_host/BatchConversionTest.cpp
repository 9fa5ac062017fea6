#include <fstream>
#include <string>
#include <vector>

#include "BatchTestSupport.h"

namespace {

constexpr const char* kPngSettings = "Software\\haldo\\orvik2\\plugin\\varkon\\png";

std::string OverwriteText(const std::string& target)
{
    return "変換後のファイル名と同名のファイルが既に存在します。\n上書きしますか？\n\n" + target;
}

std::string Hex(uint32_t value)
{
    char text[12];
    snprintf(text, sizeof(text), " %08x", value);
    return text;
}

} // namespace

// The target is the source without its extension and the saver's first extension, whatever the
// list's leading or doubled separators; a list without one leaves the extension off.
TEST(BatchTargetPath, TakesTheFirstExtensionOfTheList)
{
    struct Row {
        const char* source;
        const char* extensions;
        const char* target;
    } rows[] = {
        {"C:\\p\\a.bmp", "png", "C:\\p\\a.png"},
        {"C:\\p\\a.bmp", "jpg;jpeg", "C:\\p\\a.jpg"},
        {"C:\\p\\a.bmp", ";;gif;x", "C:\\p\\a.gif"},
        {"C:\\p\\a.bmp", "", "C:\\p\\a"},
        {"C:\\p\\a.bmp", ";;", "C:\\p\\a"},
        {"C:\\p.q\\name", "png", "C:\\p.q\\name.png"},
        {"C:\\p\\a.png", "png", "C:\\p\\a.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " " + row.extensions);
        EXPECT_EQ(S(BatchThread::MakeTargetPath(row.source, row.extensions)), row.target);
    }
}

// Five BMPs become PNGs beside them through the file-format library with an empty sequence: each
// reads back as its source's pixels, the progress counts all five and nothing asks. The PNGs go to
// the independent decoder too.
TEST_F(BatchTest, BmpsBecomePngsWithTheirSourcesPixels)
{
    RegistryKeySnapshot settings(kPngSettings, {"BitDepth", "AlphaThreshold", "DitherType", "NonZeroBlack"});
    const DWORD rgba = 3;
    WriteValue(kPngSettings, "BitDepth", REG_DWORD, reinterpret_cast<const BYTE*>(&rgba), sizeof(rgba));
    std::vector<std::string> files;
    std::vector<VarkonImage> images;
    for (int i = 0; i < 5; i++) {
        images.push_back(Picture(3 + i, 2 + (i % 3), uint32_t(i + 1)));
        files.push_back(WriteBmp("picture" + std::to_string(i) + ".bmp", images.back()));
    }
    EXPECT_EQ(Convert(files, kPngSaver), 5);
    EXPECT_TRUE(prompts().empty());

    const std::string decode = ORVIK2_BATCH_DECODE_DIR;
    CreateDirectoryA(decode.c_str(), nullptr);
    std::string expected;
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const std::string png = Path("picture" + std::to_string(i) + ".png");
        int width = 0, height = 0;
        EXPECT_EQ(PixelsOf(png, &width, &height), images[size_t(i)].pixels);
        EXPECT_EQ(width, images[size_t(i)].width);
        EXPECT_EQ(height, images[size_t(i)].height);
        const std::string copy = "batch" + std::to_string(i) + ".png";
        ASSERT_TRUE(CopyFileA(png.c_str(), (decode + "\\" + copy).c_str(), FALSE));
        expected += copy + " RGBA " + std::to_string(width) + " " + std::to_string(height);
        for (uint32_t p : images[size_t(i)].pixels)
            expected += Hex(p);
        expected += "\n";
    }
    WriteBytes(decode + "\\expected.txt", expected);
}

// A saver whose list is "jpg;jpeg" writes ".jpg" files.
TEST_F(BatchTest, AJpegSaverWritesJpgTargets)
{
    const std::string source = WriteBmp("photo.bmp", Picture(4, 4, 9));
    EXPECT_EQ(Convert({source}, kJpegSaver), 1);
    EXPECT_TRUE(Exists("photo.jpg"));
    EXPECT_FALSE(Exists("photo.jpeg"));
}

// The overwrite prompt: "全てスキップする" once skips every later existing target unasked while the
// progress still counts them; "全て上書きする" overwrites the rest after one question; "一括変換を中止"
// ends the batch at that file.
TEST_F(BatchTest, TheOverwriteAnswersForAllFilesHoldForTheRestOfTheRun)
{
    std::vector<VarkonImage> images;
    const std::vector<std::string> files = WriteLetteredBmps(4, 2, 2, 10, &images);
    const std::string old = "old bytes";
    for (const char* name : {"b.png", "c.png", "d.png"})
        WriteBytes(Path(name), old);

    answers() = {kBatchAnswerSkipAll};
    EXPECT_EQ(Convert(files, kPngSaver), 4);
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0].text, OverwriteText(Path("b.png")));
    EXPECT_EQ(prompts()[0].caption, "上書きの確認");
    EXPECT_EQ(prompts()[0].count, 5);
    EXPECT_EQ(PixelsOf(Path("a.png")), images[0].pixels);
    for (const char* name : {"b.png", "c.png", "d.png"})
        EXPECT_EQ(ReadBytes(Path(name)), old) << name;

    prompts().clear();
    answers() = {kBatchAnswerAll};
    EXPECT_EQ(Convert(files, kPngSaver), 4);
    EXPECT_EQ(prompts().size(), 1u) << "a.png is asked for, the rest are overwritten unasked";
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(PixelsOf(Path(std::string(1, char('a' + i)) + ".png")), images[size_t(i)].pixels) << i;

    prompts().clear();
    WriteBytes(Path("c.png"), old);
    DeleteFileA(Path("d.png").c_str());
    answers() = {kBatchAnswerThis, kBatchAnswerSkip, kBatchAnswerStop};
    EXPECT_EQ(Convert(files, kPngSaver), 2) << "overwrite a, skip b, stop at c";
    EXPECT_EQ(prompts().size(), 3u);
    EXPECT_EQ(ReadBytes(Path("c.png")), old);
    EXPECT_FALSE(Exists("d.png"));
    EXPECT_EQ(unexpected(), 0);
}

// A source named like its target (a PNG converted to PNG) meets the overwrite prompt, and answered
// "上書きする" it is written again with the same pixels.
TEST_F(BatchTest, ASourceNamedLikeItsTargetIsAskedFor)
{
    const VarkonImage image = Picture(3, 3, 5);
    ASSERT_EQ(Convert({WriteBmp("same.bmp", image)}, kPngSaver), 1);
    answers() = {kBatchAnswerThis};
    EXPECT_EQ(Convert({Path("same.png")}, kPngSaver), 1);
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0].text, OverwriteText(Path("same.png")));
    EXPECT_EQ(PixelsOf(Path("same.png")), image.pixels);
}

// A folder in the target's place is an error: "このファイルを無視" goes on with the next file,
// "一括変換を中止" ends the batch there.
TEST_F(BatchTest, AFolderNamedLikeTheTargetIsSkippedOrEndsTheBatch)
{
    const std::string a = WriteBmp("a.bmp", Picture(2, 2, 1));
    const std::string b = WriteBmp("b.bmp", Picture(2, 2, 2));
    ASSERT_TRUE(CreateDirectoryA(Path("a.png").c_str(), nullptr));
    answers() = {kBatchAnswerThis};
    EXPECT_EQ(Convert({a, b}, kPngSaver), 2);
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0].text,
              "変換後のファイル名と同名のフォルダが存在するため変換できません。\n\n" + Path("a.png") + "\n");
    EXPECT_EQ(prompts()[0].caption, "エラー");
    EXPECT_EQ(prompts()[0].count, 3);
    EXPECT_TRUE(Exists("b.png"));

    DeleteFileA(Path("b.png").c_str());
    prompts().clear();
    answers() = {kBatchAnswerStop};
    EXPECT_EQ(Convert({a, b}, kPngSaver), 0);
    EXPECT_FALSE(Exists("b.png"));
}

// A failing command names itself as "<category>／<name>" (0x81 0x5E between them) and the target.
// "エラーを全て無視" silences every later error of the run, a failed save included, but not the
// overwrite prompt; a save that fails leaves the old target as it was, byte for byte.
TEST_F(BatchTest, IgnoringAllErrorsSilencesLaterErrorsButNotTheOverwritePrompt)
{
    const std::string a = WriteBmp("a.bmp", Picture(2, 2, 1));
    const std::string b = WriteBmp("b.bmp", Picture(2, 2, 2));
    const std::string c = WriteBmp("c.bmp", Picture(2, 2, 3));
    const std::string old = "old target";
    WriteBytes(Path("b.png"), old);
    WriteBytes(Path("c.png"), old);
    // c.png cannot be replaced while the test holds it open without sharing.
    HANDLE held = CreateFileA(Path("c.png").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    auto* failing = new ScriptedCommand(300, "ぼかし", [](DocumentWindow*) { return false; });
    answers() = {kBatchAnswerAll, kBatchAnswerThis, kBatchAnswerThis};
    EXPECT_EQ(Convert({a, b, c}, kPngSaver, {failing}), 3);
    CloseHandle(held);

    ASSERT_EQ(prompts().size(), 3u);
    const std::string name = S(GetCommandCategoryName(kCategoryFilter)) + "\x81\x5E" + "ぼかし";
    EXPECT_EQ(prompts()[0].text, "「" + name + "」の実行中にエラーが発生しました。\n\n" + Path("a.png") + "\n");
    EXPECT_EQ(prompts()[1].text, OverwriteText(Path("b.png")));
    EXPECT_EQ(prompts()[2].text, OverwriteText(Path("c.png")));
    EXPECT_EQ(unexpected(), 0);
    EXPECT_TRUE(Exists("a.png")) << "errors go on to the save";
    EXPECT_NE(ReadBytes(Path("b.png")), old);
    EXPECT_EQ(ReadBytes(Path("c.png")), old);

    // Without the answer for all, the failed save asks.
    prompts().clear();
    held = CreateFileA(Path("c.png").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    answers() = {kBatchAnswerThis, kBatchAnswerStop};
    EXPECT_EQ(Convert({c}, kPngSaver), 0);
    CloseHandle(held);
    ASSERT_EQ(prompts().size(), 2u);
    EXPECT_EQ(prompts()[1].text, "ファイルの保存に失敗しました。\n\n" + Path("c.png") + "\n");
    EXPECT_EQ(ReadBytes(Path("c.png")), old);
}

// A file that does not load asks with the target's name and, ignored, the batch goes on.
TEST_F(BatchTest, AFileThatDoesNotLoadIsReported)
{
    WriteBytes(Path("broken.bmp"), "BM not a bitmap");
    const std::string good = WriteBmp("good.bmp", Picture(2, 2, 4));
    answers() = {kBatchAnswerThis};
    EXPECT_EQ(Convert({Path("broken.bmp"), good}, kPngSaver), 2);
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0].text, "ファイルが正しく読み込めませんでした。\n\n" + Path("broken.png") + "\n");
    EXPECT_TRUE(Exists("good.png"));
}

// The quit flag is seen between commands and between files: the file half done when it was set is
// discarded, not saved, and no later file is opened.
TEST_F(BatchTest, TheQuitFlagStopsBetweenCommandsAndDiscardsTheHalfDoneFile)
{
    const std::vector<std::string> files = WriteLetteredBmps(3, 2, 2, 0);
    BatchThread* worker = nullptr;
    auto* first = new ScriptedCommand(300, "first", [&](DocumentWindow* document) {
        if (worker && S(GetPathFileName(document->filePath.GetData())) == "b.bmp")
            worker->quit = 1;
        return true;
    });
    auto* second = new ScriptedCommand(301, "second");
    const auto record = second->record;
    EXPECT_EQ(Convert(files, kPngSaver, {first, second}, &worker), 1);
    EXPECT_EQ(record->executed, std::vector<std::string>{"a.bmp"});
    EXPECT_TRUE(Exists("a.png"));
    EXPECT_FALSE(Exists("b.png"));
    EXPECT_FALSE(Exists("c.png"));
    EXPECT_TRUE(prompts().empty());
}
