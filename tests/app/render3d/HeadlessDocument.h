#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "../document/DocumentTestSupport.h"
#include "app/render3d/CameraSet.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "foundation/core/KRMemoryFile.h"

// A windowless document beside a main window that owns a pixel heap and knows the scene process, as
// the program has them once it has started.
class HeadlessDocumentTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        window.exLayerProcesses.Add(&sceneProcess);
    }
    void TearDown() override
    {
        document.ClearDocument();
        window.exLayerProcesses.RemoveAll();
        DocumentTest::TearDown();
    }
    // The canvas size and 3D viewport of a w x h document, without its pixel planes.
    static void SetCanvas(DocumentWindow& d, int w, int h)
    {
        d.width = w;
        d.height = h;
        const double mapping[6] = {w / 2.0, h / 2.0, w / 2.0, -h / 2.0, 1.0 / w, 1.0 / h};
        std::memcpy(d.viewMapping, mapping, sizeof mapping);
    }

    InternalExLayerProcess sceneProcess{kCommandSceneLayer};
};

// The bytes a writer put into a fresh memory stream.
template <typename Write>
std::string WrittenBytes(Write write)
{
    KRMemoryFile* stream = KRCreateMemoryFile(256);
    std::string bytes;
    if (stream && write(stream))
        bytes.assign(reinterpret_cast<const char*>(stream->GetBuffer()), size_t(stream->Tell()));
    delete stream;
    return bytes;
}

// A read-only stream over the bytes, which stay the caller's; the caller deletes it.
inline KRMemoryFile* StreamOver(const std::string& bytes)
{
    return KROpenMemoryFile(const_cast<char*>(bytes.data()), uint32_t(bytes.size()));
}

// Puts the points into the set's guide points from the first on.
inline void SetGuidePoints(CameraSet& set, std::initializer_list<KRVector2Dbl> points)
{
    int i = 0;
    for (const KRVector2Dbl& p : points)
        set.guidePoints[i++] = p;
}
