#pragma once

#include <cstdint>
#include <string>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/imaging/KRPixel64.h"

// A windowless document with canvas planes for the layer commands, emptied before the fixture's
// heap goes. Document may be a subclass that records the calls a test looks for.
template <typename Document> class LayerDocumentTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
    }
    void TearDown() override
    {
        document.ClearDocument();
        AppTest::TearDown();
    }
    // A raster layer named name put on top (index 0), with rect filled in colour (ARGB).
    LayerObjectDraw* Push(const char* name, const VMRect& rect = VMRect(), uint32_t colour = 0)
    {
        LayerObjectDraw* layer = PushLayer(document, rect, colour);
        layer->SetName(name);
        return layer;
    }
    // The pixel of a layer as ARGB32 (premultiplied channels taken back to 8 bits).
    static uint32_t Argb(LayerObject* layer, int x, int y)
    {
        const KRPixel64* p = static_cast<LayerObjectDraw*>(layer)->GetPixel(x, y);
        return uint32_t(p->a >> 8) << 24 | uint32_t(p->r >> 8) << 16 | uint32_t(p->g >> 8) << 8 | uint32_t(p->b >> 8);
    }
    std::string NameAt(int index)
    {
        const KRString name = document.layers[index]->GetName();
        return name.GetData() ? name.GetData() : "";
    }

    static constexpr int kWidth = 48;
    static constexpr int kHeight = 24;
    Document document;
};

using LayerCommandTest = LayerDocumentTest<DocumentWindow>;
