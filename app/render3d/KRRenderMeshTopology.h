#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"

// An edge between two welded vertex numbers, the smaller first.
struct KRRenderModelMeshEdge {
    int32_t first = 0;
    int32_t second = 0;

    bool operator==(const KRRenderModelMeshEdge& other) const
    {
        return first == other.first && second == other.second;
    }
};

// The shape arithmetic of triangle meshes: face normals, welding of positions that lie within the
// single-precision tolerance (0.0001 in every component), edges between welded vertices and vertex
// normals from the distinct face normals around each vertex. Positions and normals count as equal as
// KRVector3::IsEqual says; a position or normal with a component that is not finite equals nothing.
// Indices are three per triangle and must lie below the vertex count.

// (p1 − p0) × (p2 − p1) normalised in single precision (zero below length 0.0001).
KRVector3 KRRenderFaceNormal(const KRVector3& p0, const KRVector3& p1, const KRVector3& p2);

// welded[i] becomes the number of the first earlier distinct position equal to position i, else the
// next new number. False when memory runs out.
bool KRWeldPositions(const KRVector3* positions, int count, int* welded);

// The sides (c0, c1), (c1, c2), (c2, c0) of every triangle as (smaller, larger) pairs of welded
// numbers, each pair once in the order of first use, and for every side the index of its pair. False
// when memory runs out or an index is out of range (both arrays then empty).
bool KRBuildWeldedEdges(const KRVector3* positions, int vertexCount, const int* indices, int triangleCount,
                        KRArray<KRRenderModelMeshEdge>& edges, KRArray<int>& sideEdges);

// For every vertex the normalised sum, in triangle order, of the distinct face normals of the
// triangles that use it at any corner. False when memory runs out or an index is out of range.
bool KRSumVertexNormals(const int* indices, int triangleCount, const KRVector3* faceNormals, int vertexCount,
                        KRVector3* vertexNormals);
