#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../DialogScript.h"
#include "../RegistryKeySnapshot.h"
#include "../../plugins/varkon/VarkonTestSupport.h"
#include "PluginRunSupport.h"
#include "app/commands/CommandClasses.h"
#include "app/plugin_host/BatchDialog.h"
#include "app/plugin_host/BatchThread.h"

// What the commands of a batch test saw: each clone shares its original's record.
struct ScriptedRecord {
    int prepares = 0;
    int disposes = 0;
    std::vector<DWORD> prepareThreads;
    std::vector<std::string> executed; // the document's file name, one per ExecuteBatch
};

// A batch-capable command whose batch steps the test scripts: BatchPrepare answers prepareAnswer,
// ExecuteBatch runs the test's function (true without one).
class ScriptedCommand : public CommandClass<ScriptedCommand, CommandProcess, kCategoryFilter> {
public:
    ScriptedCommand(int32_t id, const char* name, std::function<bool(DocumentWindow*)> run = nullptr,
                    int prepareAnswer = 1)
        : CommandClass(id), name(name), run(std::move(run)), prepareAnswer(prepareAnswer),
          record(std::make_shared<ScriptedRecord>())
    {
    }
    KRString GetName() override { return KRString(name.c_str()); }
    bool IsBatchEnabled() override { return true; }
    int BatchPrepare(KRWin32Window*) override
    {
        record->prepares++;
        record->prepareThreads.push_back(GetCurrentThreadId());
        return prepareAnswer;
    }
    bool BatchDispose() override
    {
        record->disposes++;
        return true;
    }
    int Execute(DocumentWindow*) override { return kCommandNothingDone; }
    bool ExecuteBatch(DocumentWindow* document) override
    {
        record->executed.push_back(document ? S(GetPathFileName(document->filePath.GetData())) : "");
        return run ? run(document) : true;
    }

    std::string name;
    std::function<bool(DocumentWindow*)> run;
    int prepareAnswer;
    std::shared_ptr<ScriptedRecord> record;
};

// One prompt the batch showed.
struct BatchPromptSeen {
    std::string text;
    std::string caption;
    int count;
    DWORD thread;
};

// The batch over the built file-format library (hdi 0, ov2 1, bmp 2, jpeg 3, png 4, gif 5) in a
// folder of its own, its prompts answered from a script: each prompt takes the next answer, and a
// prompt past the script answers "stop" and is counted as unexpected.
class BatchTest : public PluginRunTest {
protected:
    static constexpr int kBmpSaver = 2;
    static constexpr int kJpegSaver = 3;
    static constexpr int kPngSaver = 4;

    // The file-format library asks for its save options once when a batch starts: a person takes full
    // colour with alpha for PNG and confirms the stored choice of the others.
    static std::unique_ptr<DialogScript> AnswerSaveOptions(int saver)
    {
        if (saver == kPngSaver)
            return std::make_unique<DialogScript>(L"PNGで保存", [](DialogScript& options) {
                options.Check(1227, true); // "アルファ付きフルカラー(32bit)"
                options.Ok();
            });
        const wchar_t* title = saver == kJpegSaver ? L"JPEGで保存" : saver == kBmpSaver ? L"ビットマップで保存" : L"GIFで保存";
        return std::make_unique<DialogScript>(title, [](DialogScript& options) { options.Ok(); });
    }

    void SetUp() override
    {
        PluginRunTest::SetUp();
        const std::string from = TestProgramFolder() + "..\\bin\\plugin\\varkon.dll";
        ASSERT_TRUE(CopyFileA(from.c_str(), PluginPath("varkon.dll").c_str(), FALSE)) << from;
        main.AddBuiltInFormats();
        Bind("[File]\nFile0=varkon.dll;bmp\nFile1=varkon.dll;jpeg\nFile2=varkon.dll;png\nFile3=varkon.dll;gif\n");
        ASSERT_EQ(main.savers.GetCount(), 6);
        prompts().clear();
        answers().clear();
        unexpected() = 0;
        savedPrompt = AppShowMessageBox;
        AppShowMessageBox = ScriptedPrompt;
    }
    void TearDown() override
    {
        AppShowMessageBox = savedPrompt;
        PluginRunTest::TearDown();
    }

    static std::vector<BatchPromptSeen>& prompts()
    {
        static std::vector<BatchPromptSeen> list;
        return list;
    }
    static std::deque<int>& answers()
    {
        static std::deque<int> list;
        return list;
    }
    static int& unexpected()
    {
        static int count = 0;
        return count;
    }

    // An opaque picture whose pixels differ by position and seed.
    static VarkonImage Picture(int width, int height, uint32_t seed)
    {
        VarkonImage image;
        image.width = width;
        image.height = height;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++)
                image.pixels.push_back(0xFF000000u | ((seed * 40 + uint32_t(x) * 17) & 0xFF) << 16 |
                                       ((seed * 7 + uint32_t(y) * 29) & 0xFF) << 8 | ((uint32_t(x * y) + seed) & 0xFF));
        }
        return image;
    }
    std::string Path(const std::string& name) const { return temp.Path() + "\\" + name; }
    std::string WriteBmp(const std::string& name, const VarkonImage& image)
    {
        const std::string path = Path(name);
        WriteBytes(path, Bmp24(image));
        return path;
    }
    // count BMPs named "a.bmp", "b.bmp" and on, of pictures width x height from seed on; their paths,
    // and the pictures in images when given.
    std::vector<std::string> WriteLetteredBmps(int count, int width, int height, uint32_t seed,
                                               std::vector<VarkonImage>* images = nullptr)
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; i++) {
            const VarkonImage image = Picture(width, height, seed + uint32_t(i));
            files.push_back(WriteBmp(std::string(1, char('a' + i)) + ".bmp", image));
            if (images)
                images->push_back(image);
        }
        return files;
    }
    bool Exists(const std::string& name) const { return GetFileAttributesA(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES; }
    // The pixels of a file as the program reads it (one layer), empty when it does not load.
    std::vector<uint32_t> PixelsOf(const std::string& path, int* width = nullptr, int* height = nullptr)
    {
        int code = -1;
        DocumentWindow* document = main.LoadDocument(code, path.c_str(), -1, true);
        std::vector<uint32_t> pixels;
        if (!document || document->layers.GetCount() != 1) {
            delete document;
            return pixels;
        }
        for (int y = 0; y < document->height; y++) {
            for (int x = 0; x < document->width; x++)
                pixels.push_back(LayerPixel(document->layers[0], x, y));
        }
        if (width)
            *width = document->width;
        if (height)
            *height = document->height;
        delete document;
        return pixels;
    }

    // The conversion loop as the worker runs it, here on the test's thread: the saver prepared and
    // disposed around it. The commands become the sequence (the dialog owns them). The progress.
    int Convert(const std::vector<std::string>& files, int saver, std::vector<CommandProcess*> commands = {},
                BatchThread** keep = nullptr)
    {
        KRArray<KRString> list;
        for (const std::string& file : files)
            list.Add(KRString(file.c_str()));
        BatchDialog dialog(&main, list);
        for (CommandProcess* command : commands)
            dialog.sequence.Add(new BatchCommand(command->id, command));
        dialog.saverIndex = saver;
        std::unique_ptr<DialogScript> options = AnswerSaveOptions(saver);
        if (dialog.PrepareSaver() < 1)
            return -1;
        options.reset();
        BatchThread worker(&dialog);
        if (keep)
            *keep = &worker;
        worker.ConvertFiles();
        dialog.DisposeSaver();
        if (keep)
            *keep = nullptr;
        return worker.progress.load();
    }

private:
    static int ScriptedPrompt(KRWin32Window*, bool, const char* text, const char* caption, int count, int,
                              const char* const*, const int*, int)
    {
        prompts().push_back({text ? text : "", caption ? caption : "", count, GetCurrentThreadId()});
        if (answers().empty()) {
            unexpected()++;
            return kBatchAnswerStop;
        }
        const int answer = answers().front();
        answers().pop_front();
        return answer;
    }

    decltype(AppShowMessageBox) savedPrompt = nullptr;
};
