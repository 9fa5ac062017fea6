#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "foundation/imaging/KRPixel64.h"

// The adapters at work: fakes copied into the plug-in folder and scripted through their control
// blocks, bound by the main window (the application object for the test's length), and windowless
// documents opened through a fake loader.
class PluginRunTest : public PluginFolderTest {
protected:
    void SetUp() override
    {
        PluginFolderTest::SetUp();
        main.heap = &heap;
        theMainWindow = &main;
    }
    void TearDown() override
    {
        for (DocumentWindow* document : documents)
            delete document;
        documents.clear();
        main.DeleteCommandsAndPlugins();
        fakes.clear();
        main.heap = nullptr;
        PluginFolderTest::TearDown();
    }

    // The control block of fake_<variant>.dll, copied into the plug-in folder on first use.
    FakePluginControl& Fake(const std::string& variant)
    {
        auto& fake = fakes[variant];
        if (!fake) {
            CopyFake(variant);
            fake = std::make_unique<FakeLibrary>(PluginPath("fake_" + variant + ".dll"));
        }
        static FakePluginControl none = {};
        return fake->control ? *fake->control : none;
    }
    std::string Calls(const std::string& variant) { return fakes[variant] ? fakes[variant]->Calls() : ""; }
    std::string Steps(const std::string& variant)
    {
        const FakePluginControl& c = Fake(variant);
        return std::string(c.steps, static_cast<size_t>(c.stepsUsed));
    }
    // Forgets what a fake was called with so far.
    void Forget(const std::string& variant)
    {
        FakePluginControl& c = Fake(variant);
        c.callsUsed = 0;
        c.stepsUsed = 0;
    }
    void Bind(const std::string& ini)
    {
        WriteIni(ini);
        ASSERT_EQ(main.LoadPlugins(), 1);
    }
    // A file of the name in the test's folder; its contents are the fake's to make up.
    std::string File(const std::string& name, const std::string& text = "")
    {
        const std::string path = temp.Path() + "\\" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    // The document the fake loader's script makes of a file of that name, or null with code set.
    DocumentWindow* Open(const std::string& name, int& code)
    {
        DocumentWindow* document = main.LoadDocument(code, File(name).c_str(), -1, false);
        if (document)
            documents.push_back(document);
        return document;
    }
    // A fake loader ("fake_loader.dll;in", extension "fk") scripted to open width x height with one layer
    // per colour.
    void ScriptLoader(int width, int height, std::vector<uint32_t> colours)
    {
        FakePluginControl& c = Fake("loader");
        c.prepareAnswer = 1;
        c.imageWidth = width;
        c.imageHeight = height;
        c.imageLayers = static_cast<int32_t>(colours.size());
        for (size_t i = 0; i < colours.size() && i < 4; i++)
            c.layerColours[i] = colours[i];
    }

    MainHeap heap{int64_t(64) << 20};
    std::map<std::string, std::unique_ptr<FakeLibrary>> fakes;
    std::vector<DocumentWindow*> documents;
};

// A pixel of a layer as 0xAARRGGBB (each 16-bit channel's high byte), 0 for a layer without pixels.
inline uint32_t LayerPixel(LayerObject* layer, int x, int y)
{
    auto* draw = dynamic_cast<LayerObjectDraw*>(layer);
    const KRPixel64* p = draw ? draw->GetPixel(x, y) : nullptr;
    if (!p)
        return 0;
    return (uint32_t(p->a >> 8) << 24) | (uint32_t(p->r >> 8) << 16) | (uint32_t(p->g >> 8) << 8) | uint32_t(p->b >> 8);
}

inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}
