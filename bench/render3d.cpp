// Building render models from model files. Three UV spheres of 25,088, 50,176 and 100,352 triangles
// (grids of 112 x 112, 224 x 112 and 224 x 224 cells, two triangles a cell, the seam and pole
// vertices repeated) are written as model files; a build is BuildRenderModel on the file followed by
// the vertex normals and the welded edges of every render mesh. Printed per sphere: the seconds of
// the best and the median round, and for each doubling of the triangles the ratio of the times
// (goal: at most 2.3).
//
// Modes for bench/render3d_assimp.py, which alternates rounds with the asset importer's export:
//   --obj FOLDER    writes the spheres as OBJ files (sphere-TRIANGLES.obj) and ends;
//   --round FOLDER  builds each sphere once from the model files in FOLDER (written when missing)
//                   and prints one "RESULT triangles seconds" line per sphere.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderLightSet.h"
#include "app/render3d/KRRenderModelBuilder.h"
#include "tests/app/render3d/KrmFixture.h"

#include "BenchClock.h"

namespace {

constexpr int kRounds = 5;

struct Sphere {
    int segments;
    int rings;
    int Triangles() const { return 2 * segments * rings; }
};

constexpr Sphere kSpheres[] = {{112, 112}, {224, 112}, {224, 224}};

struct Grid {
    std::vector<float> points; // x, y, z of each vertex, which is also its normal
    std::vector<uint16_t> indices;
};

// (segments + 1) x (rings + 1) vertices of the unit sphere, row by row from the north pole; two
// triangles per cell, those at the poles without area.
Grid MakeGrid(const Sphere& s)
{
    Grid g;
    const double pi = std::acos(-1.0);
    for (int r = 0; r <= s.rings; r++) {
        const double theta = pi * r / s.rings;
        for (int i = 0; i <= s.segments; i++) {
            const double phi = 2.0 * pi * i / s.segments;
            g.points.push_back(float(std::sin(theta) * std::cos(phi)));
            g.points.push_back(float(std::cos(theta)));
            g.points.push_back(float(std::sin(theta) * std::sin(phi)));
        }
    }
    const int row = s.segments + 1;
    for (int r = 0; r < s.rings; r++) {
        for (int i = 0; i < s.segments; i++) {
            const uint16_t p = uint16_t(r * row + i), q = uint16_t(p + 1), u = uint16_t(p + row), v = uint16_t(u + 1);
            g.indices.insert(g.indices.end(), {p, u, q, q, u, v});
        }
    }
    return g;
}

std::string ModelBytes(const Sphere& s)
{
    const Grid g = MakeGrid(s);
    krm::Geometry geometry;
    geometry.format = 1;
    geometry.stride = 24;
    geometry.vertexCount = int32_t(g.points.size() / 3);
    for (size_t v = 0; v < g.points.size(); v += 3) {
        krm::Vertex vertex;
        for (int c = 0; c < 3; c++)
            vertex.position[c] = vertex.normal[c] = g.points[v + size_t(c)];
        geometry.vertices += krm::VertexBytes(vertex, geometry.format, geometry.stride);
    }
    geometry.indices = g.indices;
    krm::Model model;
    model.materials = {{"Surface"}};
    model.meshes = {{"Sphere", 1, {{0, geometry.vertexCount, 0, s.Triangles(), 0, 0}}}};
    model.geometries = {geometry};
    return Compressed(krm::Write(model).plain);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool WriteObj(const std::string& path, const Sphere& s)
{
    const Grid g = MakeGrid(s);
    std::string text;
    char line[128];
    for (size_t v = 0; v < g.points.size(); v += 3) {
        std::snprintf(line, sizeof(line), "v %.7g %.7g %.7g\n", g.points[v], g.points[v + 1], g.points[v + 2]);
        text += line;
    }
    for (size_t k = 0; k < g.indices.size(); k += 3) {
        std::snprintf(line, sizeof(line), "f %d %d %d\n", g.indices[k] + 1, g.indices[k + 1] + 1, g.indices[k + 2] + 1);
        text += line;
    }
    return WriteFile(path, text);
}

std::string ModelPath(const std::string& folder, const Sphere& s)
{
    return folder + "\\sphere-" + std::to_string(s.Triangles()) + ".krm";
}

// One build with its normals and edges; seconds, or a negative value when it failed.
double BuildOnce(const std::string& path)
{
    KRObjectArray<KRRenderModelObject*> list;
    KRRenderCamera camera;
    KRRenderLightSet lights;
    const double start = BenchSeconds();
    bool ok = BuildRenderModel(list, camera, lights, path.c_str()) && list.GetCount() == 1;
    for (int m = 0; ok && m < list.GetCount(); m++) {
        KRRenderModelShapeObject* shape = list[m]->shapeData[0]->GetShape();
        for (int i = 0; ok && i < shape->meshes.GetCount(); i++) {
            ok = shape->meshes[i]->ComputeFaceNormals() && shape->meshes[i]->ComputeVertexNormals() &&
                 shape->meshes[i]->BuildEdges();
        }
    }
    const double seconds = BenchSeconds() - start;
    BenchKeep(&list);
    return ok ? seconds : -1.0;
}

std::string TempFolderPath()
{
    char base[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(n > 0 && n < MAX_PATH ? base : ".\\") + "orvik2-render3d-bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool EnsureModels(const std::string& folder)
{
    for (const Sphere& s : kSpheres) {
        const std::string path = ModelPath(folder, s);
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && !WriteFile(path, ModelBytes(s)))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--obj" && argc > 2) {
        for (const Sphere& s : kSpheres) {
            if (!WriteObj(std::string(argv[2]) + "\\sphere-" + std::to_string(s.Triangles()) + ".obj", s))
                return 1;
        }
        return 0;
    }
    if (mode == "--round" && argc > 2) {
        if (!EnsureModels(argv[2]))
            return 1;
        for (const Sphere& s : kSpheres) {
            const double seconds = BuildOnce(ModelPath(argv[2], s));
            if (seconds < 0)
                return 1;
            std::printf("RESULT %d %.6f\n", s.Triangles(), seconds);
        }
        return 0;
    }

    const std::string folder = TempFolderPath();
    if (!EnsureModels(folder)) {
        std::printf("render3d: the model files could not be written\n");
        return 1;
    }
    std::printf("render model build (BuildRenderModel, vertex normals, welded edges), %d rounds\n", kRounds);
    double previous = 0.0;
    bool scaled = true;
    for (const Sphere& s : kSpheres) {
        BenchRounds rounds;
        for (int r = 0; r < kRounds; r++) {
            const double seconds = BuildOnce(ModelPath(folder, s));
            if (seconds < 0) {
                std::printf("render3d: the build of %d triangles failed\n", s.Triangles());
                return 1;
            }
            rounds.Add(-seconds); // BenchRounds' best is the largest value
        }
        const double best = -rounds.Best(), median = -rounds.Median();
        std::printf("  %6d triangles: best %.4f s, median %.4f s", s.Triangles(), best, median);
        if (previous > 0.0) {
            std::printf(", %.2f x the time of half as many", best / previous);
            scaled = scaled && best / previous <= 2.3;
        }
        std::printf("\n");
        previous = best;
    }
    std::printf("each doubling at most 2.3 x the time: %s\n", scaled ? "yes" : "NO");
    for (const Sphere& s : kSpheres)
        DeleteFileA(ModelPath(folder, s).c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}
