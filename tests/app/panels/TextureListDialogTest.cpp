#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureListTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/document/Ov2Image.h"
#include "app/panels/BrushParamDialog.h"
#include "app/panels/TextureListDialog.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"

namespace {

using WindowPtr = PanelPtr<TextureListDialog>;

FileBytes TextureHeader(uint32_t version, int32_t tabs)
{
    FileBytes file;
    file.Tag("KRo2").Tag("TXls").I32(int32_t(version)).I32(tabs);
    return file;
}

// A grey picture, index (0, 0) the corner value and every other one the fill.
KRBitmapObject* CorneredPicture(int width, int height, uint8_t fill, uint8_t corner)
{
    KRBitmapObject* picture = GreyPicture(width, height, fill, 0);
    picture->GetBitmap()->GetIndexRow(0)[0] = corner;
    return picture;
}

// The grey level of a preview pixel.
int PreviewAt(const RegisterTexture& texture, int x, int y)
{
    KRBitmap* preview = texture.preview ? texture.preview->GetBitmap() : nullptr;
    if (!preview)
        return -1;
    return preview->ReadIndexRow(y)[x];
}

// The bytes of one texture record, as the window writes it.
std::vector<uint8_t> RecordOf(const RegisterTexture& texture)
{
    KRMemoryFile* file = KRCreateMemoryFile(256);
    EXPECT_TRUE(texture.Write(*file));
    std::vector<uint8_t> bytes(size_t(file->GetSize()));
    file->Rewind();
    file->Read(bytes.data(), int32_t(bytes.size()));
    delete file;
    return bytes;
}

class TextureListDialogTest : public PictureListTest {
protected:
    WindowPtr OpenWindow()
    {
        WindowPtr window(TextureListDialog::Open(&main));
        EXPECT_NE(window, nullptr);
        return window;
    }

    // Adds a grey picture; the window keeps its own reference.
    static int Add(TextureListDialog& window, const char* name, int width, int height, uint8_t fill, uint8_t corner)
    {
        KRBitmapObject* picture = CorneredPicture(width, height, fill, corner);
        picture->AddRef();
        const int index = window.AddTexture(name, picture);
        picture->Release();
        return index;
    }

    static void Press(TextureListDialog& window, int button)
    {
        SendMessageA(window.GetDialogHandle(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     LPARAM(GetDlgItem(window.GetDialogHandle(), button)));
    }

    // A document of the size with one layer of the colour, all of it selected when select is set.
    DocumentWindow* ActiveDocument(int width, int height, uint32_t colour, bool select)
    {
        auto* document = new DocumentWindow();
        EXPECT_TRUE(GiveImage(*document, width, height));
        PushLayer(*document, VMRect(0, 0, width, height), colour);
        document->currentLayer = 0;
        if (select)
            EXPECT_EQ(document->SelectAll(false), 0);
        main.activeDocument = document;
        return document;
    }

    void TearDown() override
    {
        main.activeDocument = nullptr;
        PictureListTest::TearDown();
    }
};

} // namespace

// Only 8-bit grey pictures of 1 to 512 a side are taken; the preview tiles a small picture with one
// copy in the middle and fits a large one on white.
TEST_F(TextureListDialogTest, AddTextureLimitsAndPreview)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"標準"}));
    EXPECT_EQ(window->GetEntryCount(0), 0);

    const struct {
        const char* name;
        int width;
        int height;
        bool taken;
    } sizes[] = {{"512 x 512", 512, 512, true}, {"1 x 1", 1, 1, true},     {"513 x 10", 513, 10, false},
                 {"10 x 513", 10, 513, false},  {"20 x 20", 20, 20, true}, {"200 x 100", 200, 100, true}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Add(*window, s.name, s.width, s.height, 0, 0) >= 0, s.taken);
    }
    KRBitmapObject colour(new KRBitmap(4, 4), "c");
    colour.AddRef();
    EXPECT_EQ(window->AddTexture("colour", &colour), -1);
    EXPECT_EQ(window->AddTexture("none", nullptr), -1);
    ASSERT_EQ(window->GetEntryCount(0), 4);

    // 20 x 20 of 200 with a black corner: the middle copy's corner sits at (15, 15), the next at (35, 35).
    const int small = Add(*window, "small", 20, 20, 200, 0);
    const RegisterTexture* texture = window->GetEntry(small, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(PreviewAt(*texture, 15, 15), 0);
    EXPECT_EQ(PreviewAt(*texture, 35, 35), 0);
    EXPECT_NEAR(PreviewAt(*texture, 16, 15), 200, 1) << "the grey copy may round";
    EXPECT_EQ(texture->preview->GetBitmap()->GetWidth(), 50);
    EXPECT_EQ(texture->preview->id, 0);
    EXPECT_TRUE(texture->picture->GetBitmap()->IsCompressed());

    // 200 x 100 black is fitted to 50 x 25 in the middle: white above and below.
    const int wide = Add(*window, "wide", 200, 100, 0, 0);
    texture = window->GetEntry(wide, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(PreviewAt(*texture, 25, 25), 0);
    EXPECT_EQ(PreviewAt(*texture, 0, 14), 0);
    EXPECT_EQ(PreviewAt(*texture, 25, 5), 255);
    EXPECT_EQ(PreviewAt(*texture, 25, 45), 255);
}

// The selection's bounds on the current layer, over white, become a grey texture with its CRC-32 as
// id; the same picture twice gets the same id and the search gives the first.
TEST_F(TextureListDialogTest, RegistersTheSelection)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    std::unique_ptr<DocumentWindow> document(ActiveDocument(20, 10, 0xFF000000, true));
    nameAnswer = "黒";
    Press(*window, TextureListDialog::kFromSelectionId);
    Press(*window, TextureListDialog::kFromSelectionId);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(askedName.prompt, "テクスチャの名前を入力してください");
    EXPECT_EQ(askedName.initial, "");
    EXPECT_EQ(askedName.minLength, 1);
    EXPECT_EQ(askedName.maxLength, 12);
    ASSERT_EQ(window->GetEntryCount(0), 2);
    RegisterTexture* first = window->GetEntry(0, 0);
    RegisterTexture* second = window->GetEntry(1, 0);
    EXPECT_EQ(std::string(first->name.GetData()), "黒");
    KRBitmap* picture = first->picture->GetBitmap();
    ASSERT_TRUE(picture->IsPaletted());
    EXPECT_EQ(picture->GetWidth(), 20);
    EXPECT_EQ(picture->GetHeight(), 10);
    EXPECT_EQ(picture->ReadIndexRow(5)[7], 0);
    EXPECT_NE(first->picture->id, 0);
    EXPECT_EQ(first->picture->id, second->picture->id);
    EXPECT_EQ(uint32_t(first->picture->id), picture->GetCRC());
    EXPECT_EQ(window->FindTextureImage(uint32_t(first->picture->id)), first->picture);
    EXPECT_EQ(window->FindTextureImage(uint32_t(first->picture->id) + 1), nullptr);

    // Cancelling the name adds nothing.
    nameAnswer = nullptr;
    Press(*window, TextureListDialog::kFromSelectionId);
    EXPECT_EQ(window->GetEntryCount(0), 2);
}

// What stops a registration from the selection, each with its message and nothing asked or added.
TEST_F(TextureListDialogTest, SelectionRegistrationRefusals)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    nameAnswer = "x";
    const struct {
        const char* name;
        int width;
        int height;
        bool select;
        int toolMode;
        const char* message;
    } rows[] = {
        {"no selection", 20, 20, false, -1, "テクスチャに登録する範囲を選択してください。"},
        {"a pointer operation", 20, 20, true, 3, "テクスチャに登録する範囲を選択してください。"},
        {"513 x 10", 513, 10, true, -1, "登録可能な画像サイズは512×512です。"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        boxes.clear();
        askedName.count = 0;
        std::unique_ptr<DocumentWindow> document(ActiveDocument(r.width, r.height, 0xFF000000, r.select));
        document->toolMode = r.toolMode;
        Press(*window, TextureListDialog::kFromSelectionId);
        document->toolMode = -1;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, r.message);
        EXPECT_EQ(boxes[0].caption, "エラー");
        EXPECT_EQ(askedName.count, 0);
        EXPECT_EQ(window->GetEntryCount(0), 0);
        main.activeDocument = nullptr;
    }
    boxes.clear();
    Press(*window, TextureListDialog::kFromSelectionId);
    EXPECT_TRUE(boxes.empty()) << "no document: nothing happens";
}

// A file is read offscreen and its layers merged, so the texture is the picture as the file shows it;
// the name offered is the file's title. A file over 512 a side is refused before a name is asked.
TEST_F(TextureListDialogTest, RegistersAFileWithItsLayersMerged)
{
    main.AddFormat(new Ov2ImageLoader, new Ov2ImageSaver);
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    const std::string path = temp.Path() + "\\layered.ov2";
    const std::string wide = temp.Path() + "\\wide.ov2";
    {
        DocumentWindow document;
        ASSERT_TRUE(document.InitImage(20, 10, 0xFFFFFFFF, true, -1));
        PushLayer(document, VMRect(0, 0, 20, 10), 0xFF000000);
        PushLayer(document, VMRect(0, 0, 5, 5), 0xFFFFFFFF);
        document.currentLayer = 0;
        ASSERT_EQ(main.SaveDocument(&document, path.c_str(), -1), 0);
        DocumentWindow large;
        ASSERT_TRUE(large.InitImage(600, 10, 0xFF000000, false, 0));
        ASSERT_EQ(main.SaveDocument(&large, wide.c_str(), -1), 0);
    }
    nameAnswer = "file";
    dialogAnswer = path;
    Press(*window, TextureListDialog::kFromFileId);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(askedName.initial, "layered");
    ASSERT_EQ(window->GetEntryCount(0), 1);
    KRBitmap* picture = window->GetEntry(0, 0)->picture->GetBitmap();
    ASSERT_EQ(picture->GetWidth(), 20);
    ASSERT_EQ(picture->GetHeight(), 10);
    EXPECT_EQ(picture->ReadIndexRow(1)[1], 255) << "the top layer";
    EXPECT_EQ(picture->ReadIndexRow(8)[15], 0) << "the layer below";

    askedName.count = 0;
    dialogAnswer = wide;
    Press(*window, TextureListDialog::kFromFileId);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "登録可能な画像サイズは512×512です。");
    EXPECT_EQ(askedName.count, 0);
    EXPECT_EQ(window->GetEntryCount(0), 1);
    main.DropFormats();
}

// The file read for a texture is a document of its own that nobody sees: merging its three layers
// leaves the active document's history, the layer window, the preview and the tool bar's undo
// buttons as they were. The merge once pushed an undo entry and refreshed the panels as if the file
// were the document on screen.
TEST_F(TextureListDialogTest, AFileOfLayersLeavesTheActiveDocumentAndThePanelsAlone)
{
    main.AddFormat(new Ov2ImageLoader, new Ov2ImageSaver);
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    const std::string path = temp.Path() + "\\three.ov2";
    {
        DocumentWindow document;
        ASSERT_TRUE(document.InitImage(16, 8, 0xFFFFFFFF, true, -1));
        PushLayer(document, VMRect(0, 0, 16, 8), 0xFF000000);
        PushLayer(document, VMRect(0, 0, 8, 8), 0xFF808080);
        PushLayer(document, VMRect(0, 0, 4, 4), 0xFFFFFFFF);
        document.currentLayer = 0;
        ASSERT_EQ(main.SaveDocument(&document, path.c_str(), -1), 0);
    }
    std::unique_ptr<DocumentWindow> active(ActiveDocument(12, 12, 0xFF102030, true));
    preview.shownDocument = active.get();
    const int entries = active->history.GetCount();
    ASSERT_EQ(entries, 1);
    layerDialog.calls.clear();
    preview.calls.clear();
    const size_t messages = ToolBarMessages().size();

    nameAnswer = "three";
    dialogAnswer = path;
    Press(*window, TextureListDialog::kFromFileId);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(window->GetEntryCount(0), 1);
    KRBitmap* picture = window->GetEntry(0, 0)->picture->GetBitmap();
    EXPECT_EQ(picture->ReadIndexRow(1)[1], 255) << "the top layer";
    EXPECT_EQ(picture->ReadIndexRow(6)[12], 0) << "the bottom layer";
    EXPECT_EQ(active->history.GetCount(), entries);
    EXPECT_EQ(active->history.position, 0);
    EXPECT_EQ(active->modified, 0);
    EXPECT_TRUE(layerDialog.calls.empty());
    EXPECT_TRUE(preview.calls.empty());
    EXPECT_EQ(ToolBarMessages().size(), messages);
    preview.shownDocument = nullptr;
    main.activeDocument = nullptr;
    main.DropFormats();
}

// A file of two path layers is merged into pixels in its own document: the picture shows the paths
// of both layers, and the active document's history and the panels stay as they were.
TEST_F(TextureListDialogTest, AFileOfPathLayersShowsThePathsOfBoth)
{
    main.AddFormat(new HdiImageLoader, new HdiImageSaver);
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    const std::string path = temp.Path() + "\\paths.hdi";
    {
        DocumentWindow document;
        ASSERT_TRUE(document.InitImage(16, 8, 0xFFFFFFFF, true, -1));
        const VMRect drawn[2] = {VMRect(0, 0, 6, 8), VMRect(10, 0, 16, 4)};
        for (int k = 0; k < 2; k++) {
            auto* layer = new LayerObjectPath(&document, k ? "upper" : "lower", 16, 8);
            layer->AddRef();
            auto* stroke = new PathObject(&document, "path", 16, 8);
            for (float x : {float(drawn[k].left), float(drawn[k].right - 1)}) {
                PathCPData point;
                point.point.x = x;
                point.point.y = 2.0f;
                point.point.straight = 1;
                point.point.handleMode = kPathHandleEnd;
                stroke->points.Add(point);
            }
            // The pixels the path draws, as the file keeps them.
            ASSERT_GE(stroke->GetBlock(drawn[k]), 0);
            stroke->ClearRect(drawn[k], 0xFF000000);
            layer->InsertSubLayer(0, stroke);
            document.layers.InsertAt(0, layer);
            document.UpdatePathLayerRect(0, nullptr, true, false, false, false, 0, nullptr, 0);
        }
        document.currentLayer = 0;
        ASSERT_EQ(main.SaveDocument(&document, path.c_str(), -1), 0);
    }
    std::unique_ptr<DocumentWindow> active(ActiveDocument(12, 12, 0xFF102030, true));
    preview.shownDocument = active.get();
    const int entries = active->history.GetCount();
    layerDialog.calls.clear();
    preview.calls.clear();

    nameAnswer = "paths";
    dialogAnswer = path;
    Press(*window, TextureListDialog::kFromFileId);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(window->GetEntryCount(0), 1);
    KRBitmap* picture = window->GetEntry(0, 0)->picture->GetBitmap();
    EXPECT_EQ(picture->ReadIndexRow(5)[2], 0) << "the lower layer's path";
    EXPECT_EQ(picture->ReadIndexRow(1)[12], 0) << "the upper layer's path";
    EXPECT_EQ(picture->ReadIndexRow(6)[12], 255) << "white where no path drew";
    EXPECT_EQ(active->history.GetCount(), entries);
    EXPECT_EQ(active->modified, 0);
    EXPECT_TRUE(layerDialog.calls.empty());
    EXPECT_TRUE(preview.calls.empty());
    preview.shownDocument = nullptr;
    main.activeDocument = nullptr;
    main.DropFormats();
}

TEST(TextureNameTest, OffersTheFileTitle)
{
    const struct {
        const char* path;
        const char* name;
    } rows[] = {
        {"C:\\t\\a.b.png", "a"},
        {"C:\\t\\tex", "tex"},
        {"tex.png", "tex"},
        {"C:\\t.d\\tex", "tex"},
        // "ソ" ends in 0x5C and "表" too: neither is a folder separator.
        {"C:\\\x83\x5C\\\x95\x5C.png", "\x95\x5C"},
        {"C:\\t\\", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        const KRString name = TextureNameFromPath(r.path);
        EXPECT_EQ(std::string(name.GetData() ? name.GetData() : "", size_t(name.GetLength())), r.name);
    }
}

// Version 0 has no ids: each picture gets its CRC-32 on reading and the file is written back as
// version 1 only after a change.
TEST_F(TextureListDialogTest, ReadsVersionZeroAndWritesVersionOneAfterAChange)
{
    RegisterTexture stored;
    {
        KRBitmapObject* picture = CorneredPicture(8, 4, 90, 10);
        stored.SetPicture(picture);
        stored.SetPreview(GreyPicture(50, 50, 255, 0));
        stored.name = "old";
        picture->id = 1234;
    }
    // A version 0 record is a version 1 record without the id field.
    std::vector<uint8_t> record = RecordOf(stored);
    record.erase(record.begin() + 4 + 3, record.begin() + 4 + 3 + 4);
    FileBytes file = TextureHeader(0, 1).Name("tab").I32(1);
    file.bytes.insert(file.bytes.end(), record.begin(), record.end());
    WriteBytes(SettingsFile("Texture.dat"), file.bytes);
    const FILETIME before = LastWrite(SettingsFile("Texture.dat"));
    uint32_t crc = 0;
    {
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"tab"}));
        ASSERT_EQ(window->GetEntryCount(0), 1);
        RegisterTexture* texture = window->GetEntry(0, 0);
        crc = texture->picture->GetBitmap()->GetCRC();
        EXPECT_EQ(uint32_t(texture->picture->id), crc);
        EXPECT_EQ(std::string(texture->picture->GetName().GetData()), "old");
        EXPECT_EQ(texture->preview->id, 0);
    }
    const FILETIME after = LastWrite(SettingsFile("Texture.dat"));
    EXPECT_EQ(CompareFileTime(&before, &after), 0) << "unchanged: not written";
    {
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_GE(Add(*window, "new", 2, 2, 0, 0), 0);
    }
    const std::vector<uint8_t> written = ReadBytes(SettingsFile("Texture.dat"));
    ASSERT_GE(written.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 16), TextureHeader(1, 1).bytes);
    {
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        ASSERT_EQ(window->GetEntryCount(0), 2);
        EXPECT_EQ(uint32_t(window->GetEntry(0, 0)->picture->id), crc);
        EXPECT_NE(window->FindTextureImage(crc), nullptr);
    }
}

// A record whose chunk says it holds a colour picture, a picture over 512 a side or a preview of
// another size is refused from its header: the tab keeps what came before and the file is kept as
// "Texture.dat.bak" when it is replaced.
TEST_F(TextureListDialogTest, RefusesPicturesTheListCannotHold)
{
    const struct {
        const char* name;
        int width;
        int height;
        bool grey;
        bool preview;
    } rows[] = {
        {"colour picture", 8, 8, false, false},
        {"513 wide", 513, 1, true, false},
        {"preview 49 x 50", 49, 50, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        DeleteFileA(SettingsFile("Texture.dat.bak").c_str());
        RegisterTexture good;
        good.name = "good";
        good.SetPicture(GreyPicture(4, 4, 1, 0));
        good.SetPreview(GreyPicture(50, 50, 1, 0));
        RegisterTexture bad;
        bad.name = "bad";
        KRBitmapObject* odd = r.grey ? GreyPicture(r.width, r.height, 1, 0)
                                     : new KRBitmapObject(new KRBitmap(r.width, r.height), "c");
        if (r.preview) {
            bad.SetPicture(GreyPicture(4, 4, 1, 0));
            bad.SetPreview(odd);
        } else {
            bad.SetPicture(odd);
        }
        FileBytes file = TextureHeader(1, 1).Name("tab").I32(2);
        const std::vector<uint8_t> first = RecordOf(good);
        const std::vector<uint8_t> second = RecordOf(bad);
        file.bytes.insert(file.bytes.end(), first.begin(), first.end());
        file.bytes.insert(file.bytes.end(), second.begin(), second.end());
        WriteBytes(SettingsFile("Texture.dat"), file.bytes);
        {
            WindowPtr window = OpenWindow();
            ASSERT_TRUE(window);
            ASSERT_EQ(window->GetEntryCount(0), 1);
            EXPECT_EQ(std::string(window->GetEntry(0, 0)->name.GetData()), "good");
            EXPECT_GE(Add(*window, "n", 2, 2, 0, 0), 0);
        }
        EXPECT_EQ(ReadBytes(SettingsFile("Texture.dat.bak")), file.bytes);
    }
}

// A tab file holds one tab under its own tag.
TEST_F(TextureListDialogTest, TabFileRoundTrip)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    ASSERT_GE(Add(*window, "a", 3, 3, 7, 7), 0);
    const std::vector<uint8_t> bytes = Written([&](KRFile& file) { return window->WriteTabFile(file, 0); });
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), FileBytes().Tag("KRo2").Tag("TXtb").bytes);
    KRMemoryFile* file = KRCreateMemoryFile(256);
    file->Write(bytes.data(), 0, int32_t(bytes.size()));
    file->Rewind();
    EXPECT_TRUE(window->ImportTab(*file, 1));
    delete file;
    ASSERT_EQ(window->GetTabCount(), 2);
    ASSERT_EQ(window->GetEntryCount(1), 1);
    EXPECT_EQ(window->GetEntry(0, 1)->picture->id, window->GetEntry(0, 0)->picture->id);
}

// A click gives the texture to the pattern and tile kinds; a window on the round kind switches to the
// picture kind it used last.
TEST_F(TextureListDialogTest, PickGoesToThePictureKinds)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    main.textureListWindow = window.get();
    PanelPtr<BrushParamDialog> settings(BrushParamDialog::Open(&main));
    ASSERT_TRUE(settings && settings->IsReady());
    main.brushParamWindow = settings.get();
    settings->SetKind(kBrushCircle);
    settings->lastPatternKind = kBrushTile;
    ASSERT_GE(Add(*window, "a", 3, 3, 7, 7), 0);
    RegisterTexture* texture = window->GetEntry(0, 0);
    texture->picture->id = 4321;
    window->OnItemNotify(window->GetDialogHandle(), TextureListDialog::kListId, PictureListPanel::kNotifyPress, 0,
                         0, 0, 0);
    for (int kind : {int(kBrushPattern), int(kBrushTile)}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(settings->kindRecords[kind].picture, texture->picture);
        EXPECT_EQ(settings->kindRecords[kind].textureId, 4321u);
    }
    EXPECT_EQ(settings->currentKind, kBrushTile);
    EXPECT_EQ(window->GetSelectedEntry(0), 0);
    main.brushParamWindow = nullptr;
    settings.reset();
    main.textureListWindow = nullptr;
}
