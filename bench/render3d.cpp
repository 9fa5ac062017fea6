// Building render models from model files. Three UV spheres of 25,088, 50,176 and 100,352 triangles
// (grids of 112 x 112, 224 x 112 and 224 x 224 cells, two triangles a cell, the seam and pole
// vertices repeated) are written as model files; a build is BuildRenderModel on the file followed by
// the vertex normals and the welded edges of every render mesh. Printed per sphere: the seconds of
// the best and the median round, and for each doubling of the triangles the ratio of the times
// (goal: at most 2.3).
//
// Then drawing: a 100,352-triangle textured, lit sphere at 1024 x 768, spheres of 1,024 and 20,000
// triangles, and 20 full-target textured, lit quads, in modes 0 to 5 on one thread and on all cores
// (triangles/s, Mpixel/s); a plain reference rasteriser (one thread: edge functions, a z-buffer, the
// light per pixel, the nearest texel; mode 1's work done the obvious way) draws the same scenes in
// rounds alternating with ours, and the ratios of mode 1 on one thread to it are printed, best and
// median (goal: at most 1.0; all cores at least 1.7 x one thread on 2 cores, 3 x on 4).
//
// Modes for bench/render3d_assimp.py, which alternates rounds with the asset importer's export:
//   --obj FOLDER    writes the spheres as OBJ files (sphere-TRIANGLES.obj) and ends;
//   --draw-round    draws the 100,352-triangle sphere and the quads once each in mode 1 on one thread
//                   (after one warm-up draw) and prints "RESULT sphere seconds" and "RESULT quads
//                   seconds", for bench/render3d_gl.py, which alternates it with the native anchor;
//   --workers       draws mode 1 on 1, 2, 4 and all workers and prints the speed-ups over one;
//   --round FOLDER  builds each sphere once from the model files in FOLDER (written when missing)
//                   and prints one "RESULT triangles seconds" line per sphere.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <algorithm>
#include <thread>

#include "app/render3d/KRRender3D.h"
#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderMath.h"
#include "app/render3d/KRRenderTransform.h"
#include "app/render3d/KRRenderLightSet.h"
#include "app/render3d/KRRenderModelBuilder.h"
#include "tests/app/render3d/KrmFixture.h"
#include "tests/app/render3d/PlainRenderMesh.h"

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


// ---- drawing -------------------------------------------------------------------------------------

constexpr int kDrawWidth = 1024;
constexpr int kDrawHeight = 768;
constexpr int kDrawRounds = 5;

// A 256 x 256 texture of 16-texel squares in two colours.
KRRenderModelBitmapTextureObject* Checker()
{
    std::vector<uint32_t> texels(256 * 256);
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++)
            texels[size_t(y * 256 + x)] = ((x / 16 + y / 16) & 1) ? 0xFF3060C0u : 0xFFF0E0B0u;
    }
    return PlainTexture(256, 256, texels);
}

// A lit material of the texture, repeating both ways; the caller holds one reference.
KRRenderModelTextureMaterialObject* CheckerMaterial(KRRenderModelTextureObject* texture)
{
    auto* material = PlainMaterial(true);
    material->wrapU = material->wrapV = kRenderWrapRepeat;
    material->SetTexture(texture);
    material->AddRef();
    return material;
}

PlainRenderMesh* SphereMesh(int segments, int rings, float radius, float z)
{
    auto* mesh = new PlainRenderMesh();
    const double pi = std::acos(-1.0);
    for (int r = 0; r <= rings; r++) {
        const double theta = pi * r / rings;
        for (int i = 0; i <= segments; i++) {
            const double phi = 2.0 * pi * i / segments;
            const float nx = float(std::sin(theta) * std::cos(phi)), ny = float(std::cos(theta)),
                        nz = float(std::sin(theta) * std::sin(phi));
            mesh->positions.push_back({radius * nx, radius * ny, radius * nz + z});
            mesh->normalList.push_back({nx, ny, nz});
            mesh->uv.push_back({float(4.0 * i / segments), float(2.0 * r / rings)});
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; r++) {
        for (int i = 0; i < segments; i++) {
            const int p = r * row + i, q = p + 1, u = p + row, v = u + 1;
            mesh->indices.insert(mesh->indices.end(), {p, q, u, q, v, u});
        }
    }
    return mesh;
}

// Twenty quads from z = -2 to z = -2.95, each larger than the view, the nearest drawn last.
PlainRenderMesh* QuadsMesh()
{
    auto* mesh = new PlainRenderMesh();
    for (int k = 0; k < 20; k++) {
        const float z = -2.95f + 0.05f * float(k), w = -z;
        const int b = int(mesh->positions.size());
        const float corners[4][2] = {{-w, -w}, {w, -w}, {w, w}, {-w, w}};
        for (const auto& c : corners) {
            mesh->positions.push_back({c[0], c[1], z});
            mesh->normalList.push_back({0.3f, 0.2f, 0.93f});
            mesh->uv.push_back({c[0] * 3.0f + 0.1f * float(k), c[1] * 3.0f});
        }
        mesh->indices.insert(mesh->indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    return mesh;
}

struct DrawScene {
    const char* name;
    PlainRenderMesh* mesh; // held by the scene's model
    int64_t pixels;        // covered per draw, for Mpixel/s (0: report triangles/s)
};

// The reference: the scene's mode-1 picture done the obvious way, one triangle after another.
class ReferenceRasteriser {
public:
    ReferenceRasteriser(const KRRenderCamera& camera, const KRRenderLightSet& lights)
        : camera(camera), lights(lights), colour(size_t(kDrawWidth) * kDrawHeight), depth(colour.size())
    {
        KRMatrix4 toEye = KRRenderIdentity(), rotation;
        toEye.m[12] = -camera.eye.x;
        toEye.m[13] = -camera.eye.y;
        toEye.m[14] = -camera.eye.z;
        camera.GetViewRotation(&rotation);
        KRMatrix4 projection;
        camera.GetProjection(&projection, kDrawWidth, kDrawHeight, 0.0);
        toClip = KRRenderProduct(KRRenderProduct(toEye, rotation), projection);
    }

    void Draw(PlainRenderMesh& mesh, KRRenderModelTextureObject* texture)
    {
        std::fill(colour.begin(), colour.end(), 0xFF000000u);
        std::fill(depth.begin(), depth.end(), 1.0f);
        const int tw = texture->GetWidth(0), th = texture->GetHeight(0);
        const double* m = toClip.m;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            double sx[3], sy[3], sz[3], sq[3];
            const KRVector3* p[3];
            bool usable = true;
            for (int c = 0; c < 3; c++) {
                const int i = mesh.indices[t + size_t(c)];
                p[c] = &mesh.positions[size_t(i)];
                const double x = p[c]->x, y = p[c]->y, z = p[c]->z;
                const double cx = x * m[0] + y * m[4] + z * m[8] + m[12];
                const double cy = x * m[1] + y * m[5] + z * m[9] + m[13];
                const double cz = x * m[2] + y * m[6] + z * m[10] + m[14];
                const double cw = x * m[3] + y * m[7] + z * m[11] + m[15];
                usable = usable && cw >= camera.nearPlane;
                sq[c] = 1.0 / cw;
                sx[c] = cx * sq[c] * kDrawWidth * 0.5 + kDrawWidth * 0.5;
                sy[c] = cy * sq[c] * kDrawHeight * -0.5 + kDrawHeight * 0.5;
                sz[c] = cz * sq[c];
            }
            const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
            if (!usable || area >= 0.0) // counter-clockwise on the screen (y down) is the front
                continue;
            const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
            const int x1 = std::min(kDrawWidth - 1, int(std::floor(std::max({sx[0], sx[1], sx[2]}))));
            const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
            const int y1 = std::min(kDrawHeight - 1, int(std::floor(std::max({sy[0], sy[1], sy[2]}))));
            const int* idx = &mesh.indices[t];
            for (int y = y0; y <= y1; y++) {
                for (int x = x0; x <= x1; x++) {
                    const double px = x + 0.5, py = y + 0.5;
                    double b[3];
                    for (int c = 0; c < 3; c++) {
                        const int a = (c + 1) % 3, d = (c + 2) % 3;
                        b[c] = ((sx[d] - sx[a]) * (py - sy[a]) - (sy[d] - sy[a]) * (px - sx[a])) / area;
                    }
                    if (b[0] < 0.0 || b[1] < 0.0 || b[2] < 0.0)
                        continue;
                    const float z = float(b[0] * sz[0] + b[1] * sz[1] + b[2] * sz[2]);
                    float& stored = depth[size_t(y) * kDrawWidth + size_t(x)];
                    if (z > stored)
                        continue;
                    const double q = b[0] * sq[0] + b[1] * sq[1] + b[2] * sq[2];
                    double w[3];
                    for (int c = 0; c < 3; c++)
                        w[c] = b[c] * sq[c] / q;
                    double pos[3] = {}, nrm[3] = {}, uv[2] = {};
                    for (int c = 0; c < 3; c++) {
                        const KRVector3& n = mesh.normalList[size_t(idx[c])];
                        const KRVector2& tc = mesh.uv[size_t(idx[c])];
                        pos[0] += w[c] * p[c]->x, pos[1] += w[c] * p[c]->y, pos[2] += w[c] * p[c]->z;
                        nrm[0] += w[c] * n.x, nrm[1] += w[c] * n.y, nrm[2] += w[c] * n.z;
                        uv[0] += w[c] * tc.x, uv[1] += w[c] * tc.y;
                    }
                    int tx = int(std::floor(uv[0] * tw)) % tw, ty = int(std::floor(uv[1] * th)) % th;
                    tx += tx < 0 ? tw : 0;
                    ty += ty < 0 ? th : 0;
                    const uint32_t texel = texture->GetTexel(tx, ty, 0);
                    const double light = Light(pos, nrm);
                    auto channel = [light](uint32_t v) { return uint32_t(std::min(255.0, (v & 0xFF) * light + 0.5)); };
                    colour[size_t(y) * kDrawWidth + size_t(x)] =
                        0xFF000000u | channel(texel >> 16) << 16 | channel(texel >> 8) << 8 | channel(texel);
                    stored = z;
                }
            }
        }
    }

private:
    // Directional and ambient light of the default white material, one channel.
    double Light(const double pos[3], double n[3]) const
    {
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3 && length > 1e-6; c++)
            n[c] /= length;
        double v[3] = {camera.eye.x - pos[0], camera.eye.y - pos[1], camera.eye.z - pos[2]};
        const double vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int c = 0; c < 3 && vl > 1e-6; c++)
            v[c] /= vl;
        const double nv = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
        const double r[3] = {2 * nv * n[0] - v[0], 2 * nv * n[1] - v[1], 2 * nv * n[2] - v[2]};
        double sum = 0.1;
        for (int i = 0; i < lights.ambLights.GetCount(); i++)
            sum += 0.3 * lights.ambLights[i].red;
        for (int i = 0; i < lights.dirLights.GetCount(); i++) {
            const KRVector3Dbl& d = lights.dirLights[i].direction;
            const double dn = d.x * n[0] + d.y * n[1] + d.z * n[2];
            sum += 0.6 * std::min(1.0, std::max(0.0, dn * lights.dirLights[i].red));
            const double rd = r[0] * d.x + r[1] * d.y + r[2] * d.z;
            sum += 0.5 * std::pow(std::max(0.0, rd), 5.0);
        }
        return std::min(1.0, sum);
    }

    KRRenderCamera camera;
    KRRenderLightSet lights;
    KRMatrix4 toClip;
    std::vector<uint32_t> colour;
    std::vector<float> depth;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// Seconds of one draw of the model in a mode on a thread count.
double DrawOnce(KRRender3D& renderer, KRRenderModelObject* model, int mode, int threads)
{
    renderer.SetThreadCount(threads);
    renderer.Clear(0xFF000000u);
    const double start = BenchSeconds();
    const bool ok = renderer.Render(model, nullptr, mode);
    const double seconds = BenchSeconds() - start;
    return ok ? seconds : -1.0;
}

// One mode-1 draw of the sphere and of the quads on one thread, each after a warm-up draw.
int RunDrawRound()
{
    std::vector<uint32_t> frame(size_t(kDrawWidth) * kDrawHeight * 2);
    KRRender3D renderer;
    renderer.SetTarget(kDrawWidth, kDrawHeight, frame.data(),
                       reinterpret_cast<int32_t*>(frame.data() + size_t(kDrawWidth) * kDrawHeight));
    auto* material = CheckerMaterial(Checker());
    const struct {
        const char* name;
        PlainRenderMesh* mesh;
    } scenes[] = {{"sphere", SphereMesh(224, 224, 1.0f, -3.0f)}, {"quads", QuadsMesh()}};
    for (const auto& scene : scenes) {
        scene.mesh->AddMaterial(material);
        PlainScene plain;
        plain.Add({scene.mesh});
        DrawOnce(renderer, plain.model, 1, 1);
        const double seconds = DrawOnce(renderer, plain.model, 1, 1);
        if (seconds < 0)
            return 1;
        std::printf("RESULT %s %.6f\n", scene.name, seconds);
    }
    material->Release();
    return 0;
}

// Mode 1 on 1, 2, 4 and all workers, interleaved over rounds: the speed-up of each over one worker,
// best and median of the per-round ratios, and whether the pictures are the same.
int RunWorkers()
{
    const int cores = int(std::thread::hardware_concurrency());
    const size_t pixels = size_t(kDrawWidth) * kDrawHeight;
    std::vector<uint32_t> frame(pixels * 2), first(pixels * 2);
    KRRender3D renderer;
    renderer.SetTarget(kDrawWidth, kDrawHeight, frame.data(), reinterpret_cast<int32_t*>(frame.data() + pixels));
    auto* material = CheckerMaterial(Checker());
    const struct {
        const char* name;
        PlainRenderMesh* mesh;
    } scenes[] = {{"sphere of 100,352 triangles", SphereMesh(224, 224, 1.0f, -3.0f)},
                  {"sphere of 20,000 triangles", SphereMesh(100, 100, 1.0f, -3.0f)},
                  {"20 full-target quads", QuadsMesh()}};
    const int counts[] = {2, 4, 0};
    std::printf("mode 1 on more workers against one, %d rounds, all cores = %d\n", kDrawRounds, cores);
    bool same = true;
    for (const auto& scene : scenes) {
        scene.mesh->AddMaterial(material);
        PlainScene plain;
        plain.Add({scene.mesh});
        std::vector<double> ratios[3];
        for (int round = 0; round < kDrawRounds; round++) {
            const double one = DrawOnce(renderer, plain.model, 1, 1);
            first = frame;
            for (int c = 0; c < 3; c++) {
                const double many = DrawOnce(renderer, plain.model, 1, counts[c]);
                ratios[c].push_back(one / many);
                if (frame != first) {
                    size_t at = 0;
                    while (frame[at] == first[at])
                        at++;
                    std::printf("  %s on %d workers differs first at %zu\n", scene.name, counts[c], at);
                    same = false;
                }
            }
        }
        std::printf("  %s:", scene.name);
        for (int c = 0; c < 3; c++)
            std::printf(" %s workers %.2f x (median %.2f)", c == 0 ? "2" : (c == 1 ? "4" : "all"),
                        *std::max_element(ratios[c].begin(), ratios[c].end()), Median(ratios[c]));
        std::printf("\n");
    }
    std::printf("the same pictures on every count: %s\n", same ? "yes" : "NO");
    material->Release();
    return same ? 0 : 1;
}

int RunDrawing()
{
    const int cores = int(std::thread::hardware_concurrency());
    std::vector<uint32_t> frame(size_t(kDrawWidth) * kDrawHeight * 2);
    KRRender3D renderer;
    renderer.SetTarget(kDrawWidth, kDrawHeight, frame.data(),
                       reinterpret_cast<int32_t*>(frame.data() + size_t(kDrawWidth) * kDrawHeight));
    KRRenderModelTextureObject* texture = Checker();
    texture->AddRef();
    auto* material = PlainMaterial(true);
    material->wrapU = material->wrapV = kRenderWrapRepeat;
    material->SetTexture(texture);
    material->AddRef();

    struct Entry {
        DrawScene scene;
        PlainScene* model;
    };
    std::vector<Entry> entries;
    auto add = [&](const char* name, PlainRenderMesh* mesh, int64_t pixels) {
        mesh->AddMaterial(material);
        auto* scene = new PlainScene();
        scene->Add({mesh});
        entries.push_back({{name, mesh, pixels}, scene});
    };
    add("sphere of 100,352 triangles", SphereMesh(224, 224, 1.0f, -3.0f), 0);
    add("sphere of 1,024 triangles", SphereMesh(32, 16, 1.0f, -3.0f), 0);
    add("sphere of 20,000 triangles", SphereMesh(100, 100, 1.0f, -3.0f), 0);
    add("20 full-target quads", QuadsMesh(), int64_t(20) * kDrawWidth * kDrawHeight);

    ReferenceRasteriser reference(renderer.GetCamera(), renderer.GetLights());
    std::printf("drawing at %d x %d, %d rounds, all cores = %d\n", kDrawWidth, kDrawHeight, kDrawRounds, cores);
    for (const Entry& e : entries) {
        const int triangles = e.scene.mesh->GetTriangleCount();
        std::printf("  %s\n", e.scene.name);
        std::vector<double> refTimes, oneByMode[6], allByMode[6], ratios;
        for (int round = 0; round < kDrawRounds; round++) {
            for (int mode = 0; mode <= 5; mode++) {
                const double one = DrawOnce(renderer, e.model->model, mode, 1);
                const double all = DrawOnce(renderer, e.model->model, mode, 0);
                if (one < 0 || all < 0) {
                    std::printf("render3d: a draw failed\n");
                    return 1;
                }
                oneByMode[mode].push_back(one);
                allByMode[mode].push_back(all);
                if (mode == 1) {
                    const double start = BenchSeconds();
                    reference.Draw(*e.scene.mesh, texture);
                    refTimes.push_back(BenchSeconds() - start);
                    ratios.push_back(one / refTimes.back());
                }
            }
        }
        for (int mode = 0; mode <= 5; mode++) {
            const double one = *std::min_element(oneByMode[mode].begin(), oneByMode[mode].end());
            const double all = *std::min_element(allByMode[mode].begin(), allByMode[mode].end());
            if (e.scene.pixels > 0)
                std::printf("    mode %d: one thread %.1f Mpixel/s, all cores %.1f Mpixel/s (%.2f x)\n", mode,
                            e.scene.pixels / one / 1e6, e.scene.pixels / all / 1e6, one / all);
            else
                std::printf("    mode %d: one thread %.2f Mtriangles/s, all cores %.2f Mtriangles/s (%.2f x)\n", mode,
                            triangles / one / 1e6, triangles / all / 1e6, one / all);
        }
        std::printf("    reference %.4f s best; mode 1 on one thread / reference: best %.3f, median %.3f\n",
                    *std::min_element(refTimes.begin(), refTimes.end()),
                    *std::min_element(ratios.begin(), ratios.end()), Median(ratios));
        delete e.model;
    }
    material->Release();
    texture->Release();
    return 0;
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
    if (mode == "--draw-round")
        return RunDrawRound();
    if (mode == "--workers")
        return RunWorkers();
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
    return RunDrawing();
}
