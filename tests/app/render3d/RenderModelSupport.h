#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KrmFixture.h"
#include "KrmTestSupport.h"
#include "app/render3d/KRModelInstance.h"
#include "app/render3d/KRModelObject.h"
#include "app/render3d/KRRenderModelKRMMesh.h"

namespace krm {

// A geometry of the vertices in the format, packed to the stride the format needs (or the one given).
inline Geometry MakeGeometry(uint32_t format, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                             int32_t stride = 0)
{
    Geometry g;
    g.format = format;
    g.stride = stride > 0 ? stride : 24 + ((format & 2) ? 4 : 0) + ((format & 4) ? 8 : 0) + ((format & 8) ? 24 : 0);
    g.vertexCount = int32_t(vertices.size());
    for (const Vertex& v : vertices)
        g.vertices += VertexBytes(v, format, g.stride);
    g.indices = indices;
    return g;
}

inline Vertex At(float x, float y, float z)
{
    Vertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    return v;
}

// One mesh "Body" of one part over all of the geometry.
inline Model OneMesh(const Geometry& g, int32_t material = -1)
{
    Model m;
    m.meshes = {{"Body", 1, {{0, g.vertexCount, 0, int32_t(g.indices.size() / 3), 0, material}}}};
    m.geometries = {g};
    return m;
}

} // namespace krm

// Render meshes over model files written to a temporary folder: the test holds one reference to each
// instance and mesh it makes and gives them up at its end.
class RenderMeshTest : public KrmFileTest {
protected:
    void TearDown() override
    {
        for (KRObject* held : holds)
            held->Release();
        holds.clear();
    }

    template <class T>
    T* Hold(T* object)
    {
        if (object) {
            object->AddRef();
            holds.push_back(object);
        }
        return object;
    }

    // The loaded model posed at rest, or null when it does not load.
    KRModelInstance* Pose(const krm::Model& description)
    {
        auto* model = new KRModelObject();
        if (!LoadModel(*model, description, false)) {
            ADD_FAILURE() << "the model does not load";
            delete model;
            return nullptr;
        }
        return Hold(new KRModelInstance(model, "pose"));
    }

    KRRenderModelKRMMeshObject* Mesh(KRModelInstance* instance, int mesh = 0, int part = 0)
    {
        return Hold(new KRRenderModelKRMMeshObject(instance, mesh, part, KRString("mesh")));
    }

    // The one mesh of a one-mesh model.
    KRRenderModelKRMMeshObject* MeshOf(const krm::Model& description)
    {
        KRModelInstance* instance = Pose(description);
        return instance ? Mesh(instance) : nullptr;
    }

    std::vector<KRObject*> holds;
};
