#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/Ov2Image.h"
#include "app/shell/MainHeap.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// The length comes from GetLength and not from a terminator, so a zero byte inside the text would
// still take part in a comparison. A null data pointer is replaced by "", because std::string must
// not be built from null.
std::string S(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

std::vector<uint32_t> Render(LayerObject* layer, int width, int height)
{
    // The buffer starts at zero, so pixels that the layer does not paint compare as 0.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    const VMRect canvas(0, 0, width, height);
    layer->RenderARGB32(pixels.data(), canvas, canvas, false);
    return pixels;
}

// A source of one plain layer whose answers the test sets.
class ScriptedSource : public ImageAccessNone {
public:
    bool CanRead() override { return readable; }
    // LoadImage is expected to copy this number into saverIndex. It differs from the -1 of an
    // unsaved document, so the test can tell that it was taken over.
    int32_t GetSaverIndex() override { return 5; }
    bool GetInfo(int32_t* w, int32_t* h, int32_t* count, uint32_t* colour, ImageGridBlock*, int32_t*) override
    {
        *w = width;
        *h = height;
        *count = 1;
        *colour = 0xFF808080;
        return true;
    }
    bool GetLayerInfo(int32_t, char* name, int32_t nameSize, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                      int32_t*, int32_t*, int32_t*) override
    {
        // The names used here are at most one byte, so strncpy fills the rest with zeros up to
        // nameSize - 1. The last byte of the buffer, like the other output parameters, stays as
        // the caller left it.
        std::strncpy(name, layerName, static_cast<size_t>(nameSize) - 1);
        return true;
    }
    bool GetLayerPixel(int32_t, int32_t, uint32_t* pixels) override
    {
        // Just the first pixel is written, and it is written even when the call then reports a
        // refusal. Tests can therefore rely on pixel 0 alone.
        pixels[0] = 0xFF112233;
        return pixelsGiven;
    }

    // The defaults describe a source that loads; a test row overrides them to provoke one
    // particular result.
    bool readable = true;
    int32_t width = 4;
    int32_t height = 3;
    const char* layerName = "";
    bool pixelsGiven = true;
};

// Notes what a save hands over.
class RecordingSink : public ImageAccessNone {
public:
    bool CanWrite() override { return true; }
    int32_t GetOwnSaverIndex() override { return 7; }
    bool SetInfo(int32_t, int32_t, int32_t count, uint32_t, const ImageGridBlock*, int32_t) override
    {
        layerCount = count;
        return true;
    }
    bool SetLayerInfo(int32_t layer, const char* name, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
    {
        // Joins index and name, as in "0:中", so that one comparison of the list checks numbering,
        // names and order together.
        layers.push_back(std::to_string(layer) + ":" + name);
        return true;
    }
    bool SetLayerPixel(int32_t, int32_t, const uint32_t* pixels) override
    {
        firstPixels.push_back(pixels[0]);
        return true;
    }

    // Stays -1 until SetInfo is called, which keeps "never announced" apart from a count of 0.
    int32_t layerCount = -1;
    std::vector<std::string> layers;
    std::vector<uint32_t> firstPixels;
};

class DocumentWindowImageTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The order of these two calls matters: ov2 is registered second, and the tests expect
        // index 1 for it and pass 1 to ask for it.
        main.AddFormat(new HdiImageLoader, new HdiImageSaver);
        main.AddFormat(new Ov2ImageLoader, new Ov2ImageSaver);
    }
    void TearDown() override
    {
        // The formats go before the base fixture is torn down, mirroring SetUp, which adds them
        // after the base is ready.
        main.DropFormats();
        AppTest::TearDown();
    }

    // A 64 x 48 document of three layers that differ in every attribute a file keeps.
    void MakeThreeLayers(DocumentWindow& document)
    {
        // A failing ASSERT inside this helper leaves just the helper, and the calling test goes on
        // with an incomplete document.
        ASSERT_TRUE(document.InitImage(64, 48, 0xFF204060, false, 0));
        // Each pushed layer lands on top at index 0. After both pushes "top" is 0, "中" is 1 and
        // the layer made by InitImage is 2, which is why the base is named through layers[2].
        LayerObjectDraw* middle = PushLayer(document, VMRect(10, 5, 30, 20), 0xFF00FF00);
        middle->SetName("中");
        middle->blendMode = 2;
        middle->opacity = 40;
        middle->protectOpacity = 1;
        LayerObjectDraw* top = PushLayer(document, VMRect(0, 0, 64, 1), 0x80FF0000);
        top->SetName("top");
        top->blendMode = 12;
        top->visible = 0;
        top->maskWithBelow = 1;
        top->editDisabled = 1;
        document.layers[2]->SetName("base");
        // Brings the composite up to date with the attributes set above; the round-trip test later
        // compares that buffer byte for byte.
        ASSERT_EQ(document.CompositeRect(VMRect(0, 0, 64, 48), false, false, false, 0, nullptr, 0, true, true), 0);
    }

    std::string PathOf(const char* name) const { return temp.Path() + "\\" + name; }
};

} // namespace

// The document written by the ov2 saver reads back equal: names, blend modes, opacities, the four
// flags and every pixel; both sides end with the saver of ov2, a file title and the file in front of
// the recent lists it belongs to. An offscreen document leaves the lists alone.
TEST_F(DocumentWindowImageTest, SavedDocumentLoadsBackEqual)
{
    DocumentWindow document;
    MakeThreeLayers(document);
    const std::string path = PathOf("t.ov2");
    // With -1 no format is named, yet saverIndex must come out as 1, the ov2 entry.
    ASSERT_EQ(main.SaveDocument(&document, path.c_str(), -1), 0);
    EXPECT_EQ(document.saverIndex, 1);
    EXPECT_EQ(S(document.title), "t.ov2");
    EXPECT_EQ(document.modified, 0);
    EXPECT_EQ(ToolBarState(32808), 0);
    ASSERT_EQ(main.recentOpened.GetCount(), 1);
    ASSERT_EQ(main.recentSaved.GetCount(), 1);
    EXPECT_TRUE(KREqualNoCase(main.recentOpened[0], KRString(path.c_str()))) << S(main.recentOpened[0]);
    EXPECT_TRUE(KREqualNoCase(main.recentSaved[0], KRString(path.c_str())));
    EXPECT_TRUE(KREqualNoCase(main.recentFolders[0], KRString(temp.Path().c_str()))) << S(main.recentFolders[0]);

    // Both lists are emptied so that the counts below show what loading alone adds: one opened
    // entry and no saved one.
    main.recentOpened.RemoveAll();
    main.recentSaved.RemoveAll();
    // Starts at a value other than 0, so the success checked below must have been written by
    // LoadDocument.
    int code = -5;
    DocumentWindow* loaded = main.LoadDocument(code, path.c_str(), -1, false);
    ASSERT_EQ(code, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->saverIndex, 1);
    EXPECT_EQ(S(loaded->title), "t.ov2");
    EXPECT_EQ(main.recentOpened.GetCount(), 1);
    EXPECT_EQ(main.recentSaved.GetCount(), 0);
    ASSERT_EQ(loaded->width, 64);
    ASSERT_EQ(loaded->height, 48);
    EXPECT_EQ(loaded->canvasColor, 0xFF204060u);
    ASSERT_EQ(loaded->layers.GetCount(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        LayerObject* a = document.layers[i];
        LayerObject* b = loaded->layers[i];
        EXPECT_EQ(S(b->GetName()), S(a->GetName()));
        EXPECT_EQ(b->blendMode, a->blendMode);
        EXPECT_EQ(b->opacity, a->opacity);
        EXPECT_EQ(b->GetFlagsWord(), a->GetFlagsWord());
        // Compared as a single bool, so a failure names the layer through SCOPED_TRACE without
        // printing pixel values.
        EXPECT_TRUE(Render(b, 64, 48) == Render(a, 64, 48));
    }
    EXPECT_EQ(std::memcmp(loaded->composite, document.composite, 64 * 48 * sizeof(KRPixel64)), 0);
    // The loaded document belongs to the caller, so the test deletes it here and again after the
    // offscreen load.
    delete loaded;

    // recentSaved needs no clearing here: it was emptied before the load, and the load was just
    // shown to add nothing to it.
    main.recentOpened.RemoveAll();
    main.recentFolders.RemoveAll();
    DocumentWindow batch;
    // Set before the layers are made, so that building, compositing and saving all happen with the
    // flag on.
    batch.offscreen = 1;
    MakeThreeLayers(batch);
    ASSERT_EQ(main.SaveDocument(&batch, PathOf("batch.ov2").c_str(), 1), 0);
    loaded = main.LoadDocument(code, PathOf("batch.ov2").c_str(), 1, true);
    ASSERT_NE(loaded, nullptr);
    delete loaded;
    EXPECT_EQ(main.recentOpened.GetCount(), 0);
    EXPECT_EQ(main.recentSaved.GetCount(), 0);
    EXPECT_EQ(main.recentFolders.GetCount(), 0);
}

// A source refused at once leaves the document as it was; every later failure leaves it empty and
// without buffers; an unnamed layer gets the first free "描画レイヤー" name.
TEST_F(DocumentWindowImageTest, LoadResultsAndWhatTheyLeave)
{
    struct Row {
        const char* name;
        bool readable;
        int width;
        const char* layerName;
        bool pixelsGiven;
        int result;
        int layersAfter; // -1: the old document's
    };
    // Each of the first three rows spoils one answer of an otherwise loadable source, so its
    // result code can be traced to that answer.
    const Row rows[] = {
        {"unreadable source", false, 4, "x", true, 3, -1},
        {"8193 wide, before any buffer", true, 8193, "x", true, 9, 0},
        {"pixels refused", true, 4, "x", false, 15, 0},
        {"unnamed layer", true, 4, "", true, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DocumentWindow document;
        // A new 8 x 8 document for each row makes the outcomes distinguishable: width 8 means
        // untouched, 0 means emptied.
        ASSERT_TRUE(document.InitImage(8, 8, 0xFFFFFFFF, false, 0));
        ScriptedSource source;
        source.readable = row.readable;
        source.width = row.width;
        source.layerName = row.layerName;
        source.pixelsGiven = row.pixelsGiven;
        // Taken while the 8 x 8 buffers are still allocated. After a failed load the use must be
        // lower, which requires the old buffers to be freed and those of the attempt not to take
        // their place.
        const int64_t usedBefore = heap->GetUsed();
        EXPECT_EQ(document.LoadImage(&source), row.result);
        if (row.layersAfter < 0) {
            EXPECT_EQ(document.width, 8);
            EXPECT_EQ(document.layers.GetCount(), 1);
            continue;
        }
        EXPECT_EQ(document.layers.GetCount(), row.layersAfter);
        if (row.result != 0) {
            EXPECT_EQ(document.composite, nullptr);
            EXPECT_EQ(document.width, 0);
            EXPECT_LT(heap->GetUsed(), usedBefore);
            continue;
        }
        // The number is 1 although InitImage had already made a layer with that very name, so the
        // old layer must be gone before the new one is named.
        EXPECT_EQ(S(document.layers[0]->GetName()), "描画レイヤー1");
        EXPECT_EQ(document.saverIndex, 5);
        EXPECT_EQ(document.canvasColor, 0xFF808080u);
        EXPECT_EQ(Render(document.layers[0], 4, 3)[0], 0xFF112233u);
    }
}

// One layer of a document goes out alone as layer 0 and leaves the document's saver; the whole
// document announces every layer and takes the sink's saver index.
TEST_F(DocumentWindowImageTest, SavingOneLayerAnnouncesOneAndKeepsTheSaver)
{
    DocumentWindow document;
    MakeThreeLayers(document);
    RecordingSink one;
    // The last argument picks the layer by index: 1 is "中", which the sink must nevertheless see
    // as layer 0. With -1, further down, the whole document goes out.
    ASSERT_TRUE(document.SaveImage(&one, 0, false, -1, 1));
    EXPECT_EQ(one.layerCount, 1);
    EXPECT_EQ(one.layers, (std::vector<std::string>{"0:中"}));
    EXPECT_EQ(document.saverIndex, -1);

    RecordingSink all;
    ASSERT_TRUE(document.SaveImage(&all, 0, false, -1, -1));
    EXPECT_EQ(all.layerCount, 3);
    EXPECT_EQ(all.layers, (std::vector<std::string>{"0:top", "1:中", "2:base"}));
    EXPECT_EQ(document.saverIndex, 7);

    RecordingSink beyond;
    // The three layers have indices 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(document.SaveImage(&beyond, 0, false, -1, 3));
    document.toolMode = 3;
    EXPECT_FALSE(document.SaveImage(&beyond, 0, false, -1, -1)) << "refused during a pointer operation";
    // Put back to idle before the document is destroyed at the end of the scope.
    document.toolMode = -1;
}

// The flat image over the canvas colour (transparent, so that the composite keeps the layer's coverage):
// a threshold cuts by that coverage (0x80 / 0xFF is just above 50 %), none makes every pixel opaque,
// keep alpha leaves the coverage.
TEST_F(DocumentWindowImageTest, FlatImageAlphaFollowsKeepAlphaAndThreshold)
{
    DocumentWindow document;
    ASSERT_TRUE(document.InitImage(2, 1, 0xFFFFFFFF, true, 0));
    auto* layer = static_cast<LayerObjectDraw*>(document.layers[0]);
    // As coverage, 0x80 is 128 / 255, about 50.2 %, and 0x60 is 96 / 255, about 37.6 %. A
    // threshold of 50 therefore falls between the two pixels.
    const uint32_t pixels[2] = {0x80FF0000, 0x60FF0000};
    ASSERT_TRUE(layer->SetFromARGB32(pixels, 2, 1, VMRect(0, 0, 2, 1)));
    ASSERT_EQ(document.CompositeRect(VMRect(0, 0, 2, 1), false, false, false, 0, nullptr, 0, true, true), 0);
    struct Row {
        bool keepAlpha;
        int threshold;
        uint32_t alpha0, alpha1;
    };
    const Row rows[] = {{false, 50, 0xFF, 0x00}, {false, -1, 0xFF, 0xFF}, {true, 50, 0x80, 0x60}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.keepAlpha) + " " + std::to_string(row.threshold));
        uint32_t out[2] = {};
        document.GetImage32(out, row.keepAlpha, row.threshold);
        EXPECT_EQ(out[0] >> 24, row.alpha0);
        EXPECT_EQ(out[1] >> 24, row.alpha1);
        // The shift binds tighter than the mask, so this reads the green byte. Red has no green,
        // and white shows through with 255 * (1 - 128 / 255) = 127 = 0x7F; the tolerance of 1
        // allows for rounding. With alpha kept, the colour must stay pure red, unmixed with the
        // canvas.
        if (!row.keepAlpha) // half red over white
            EXPECT_NEAR(static_cast<int>(out[0] >> 8 & 0xFF), 0x7F, 1);
        else
            EXPECT_EQ(out[0] & 0xFFFFFF, 0xFF0000u);
    }
}

// The option text beside the document: read whole when small; a file past 64 KB gives none.
TEST_F(DocumentWindowImageTest, OptionFileIsReadOnlyWhenSmall)
{
    DocumentWindow document;
    // Setting the path is enough: no pic.ov2 is ever written, and the option file is found from
    // the name, with ini as the extension.
    document.filePath = KRString(PathOf("pic.ov2").c_str());
    const std::string ini = PathOf("pic.ini");
    const auto write = [&](const std::string& bytes) {
        // CREATE_ALWAYS replaces the earlier contents, so each call leaves exactly its own bytes.
        // The share mode is 0, so the handle must be closed before ReadOptionFile can open the
        // file.
        HANDLE file = CreateFileA(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    };
    // Starts with old text, so a missing file must clear the string and not merely leave it alone.
    KRString text("stale");
    EXPECT_EQ(S(document.ReadOptionFile(text)), "") << "no file";
    write("quality=80\r\n");
    EXPECT_EQ(S(document.ReadOptionFile(text)), "quality=80\r\n");
    // 0x10000 is 65536 bytes, exactly 64 KB, and is still read whole; one byte more must give an
    // empty text, even though the string then holds the previous 65536 bytes.
    write(std::string(0x10000, 'a'));
    EXPECT_EQ(document.ReadOptionFile(text).GetLength(), 0x10000);
    write(std::string(0x10001, 'a'));
    EXPECT_EQ(S(document.ReadOptionFile(text)), "") << "more than 64 KB was read whole";
}

// A text or path first layer marks the document new and enables the save button; a raster one does
// neither.
TEST_F(DocumentWindowImageTest, NewDocumentKindsAndTheirNames)
{
    struct Row {
        int kind;
        const char* name;
        bool isNew;
    };
    const Row rows[] = {{0, "描画レイヤー1", false}, {1, "テキストレイヤー1", true}, {2, "パスレイヤー1", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        DocumentWindow document;
        // The colour goes in as 0xFF0000FF with the transparent argument true, and is expected
        // back as 0x000000FF: the alpha is cleared and the colour bits are kept.
        ASSERT_TRUE(document.InitImage(16, 8, 0xFF0000FF, true, row.kind));
        ASSERT_EQ(document.layers.GetCount(), 1);
        EXPECT_EQ(S(document.layers[0]->GetName()), row.name);
        EXPECT_EQ(document.neverSaved != 0, row.isNew);
        EXPECT_EQ(document.canvasColor, 0x000000FFu);
        EXPECT_EQ(S(document.title), "無題");
        // A raster document expects -1 here, not the 0 that a completed save leaves.
        EXPECT_EQ(ToolBarState(32808), row.isNew ? 1 : -1);
    }
    DocumentWindow bad;
    // 3 is one past the last kind in the table; the refusal must come without a composite buffer
    // left behind.
    EXPECT_FALSE(bad.InitImage(16, 8, 0xFFFFFFFF, false, 3));
    EXPECT_EQ(bad.composite, nullptr);
}
