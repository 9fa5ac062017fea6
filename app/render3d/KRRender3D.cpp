#include <atomic>
#include "app/render3d/KRRender3D.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "app/render3d/KRRenderMath.h"
#include "app/render3d/KRRenderModelObject.h"
#include "app/render3d/KRRenderTransform.h"
#include "app/render3d/KRRenderWorkers.h"
#include "foundation/value/KRClip.h"

// The pipeline: the first pass poses every mesh, projects each vertex once, culls back faces, clips
// each triangle at the near plane into its polygon record and files it in the face order; the order
// is sorted by depth, and the second pass clips each filed triangle against the whole view volume and
// hands it to the filler of the mode, farthest first.

namespace {

// Attributes of a vertex while it is clipped: clip or divided screen position, world position,
// normal, colour, then (u, v) per texture layer.
constexpr int kAttrScreen = 0;
constexpr int kAttrPosition = 4;
constexpr int kAttrNormal = 7;
constexpr int kAttrColour = 10;
constexpr int kAttrTex = 14;
constexpr int kAttrCount = kAttrTex + 2 * kRenderMaxLayers;
// Room for what rounding could add to a polygon on the way through six planes.
constexpr int kClipRoom = 32;

using ClipVertex = double[kAttrCount];

enum PlaneKind { kAtLeast, kAtMost, kBelow };

bool Inside(double v, double limit, PlaneKind kind)
{
    switch (kind) {
    case kAtLeast:
        return v >= limit;
    case kAtMost:
        return v <= limit;
    default:
        return v < limit;
    }
}

// One plane of the Sutherland-Hodgman clip of n vertices with `used` attributes, into out; the count
// out. An intersection within 1e-6 of the inside vertex is not emitted; with snap it lies on the
// plane exactly.
int ClipPlane(const ClipVertex* in, int n, ClipVertex* out, int used, int component, double limit, PlaneKind kind,
              bool snap = false)
{
    int count = 0;
    for (int i = 0; i < n; i++) {
        const double* current = in[i];
        const double* previous = in[i == 0 ? n - 1 : i - 1];
        const bool currentIn = Inside(current[component], limit, kind);
        const bool previousIn = Inside(previous[component], limit, kind);
        if (currentIn != previousIn) {
            const double* inner = currentIn ? current : previous;
            const double* outer = currentIn ? previous : current;
            const double t = (limit - inner[component]) / (outer[component] - inner[component]);
            if (t > 1e-6 && count < kClipRoom) {
                for (int a = 0; a < used; a++)
                    out[count][a] = inner[a] + (outer[a] - inner[a]) * t;
                if (snap)
                    out[count][component] = limit;
                count++;
            }
        }
        if (currentIn && count < kClipRoom) {
            std::memcpy(out[count], current, sizeof(double) * size_t(used));
            count++;
        }
    }
    return count;
}

// The near plane w >= nearPlane, then the division by w: X' = x / w + offset x, Y' = y / w + offset
// y, z' = z / w, q = 1 / w, every further attribute times q. An intersection gets w = near exactly.
int ClipNear(const ClipVertex* in, int n, ClipVertex* out, int used, double nearPlane, double offsetX, double offsetY)
{
    const int count = ClipPlane(in, n, out, used, kAttrScreen + 3, nearPlane, kAtLeast, true);
    for (int i = 0; i < count; i++) {
        double* v = out[i];
        const double q = 1.0 / v[3];
        v[0] = v[0] / v[3] + offsetX;
        v[1] = v[1] / v[3] + offsetY;
        v[2] = v[2] / v[3];
        v[3] = q;
        for (int a = 4; a < used; a++)
            v[a] *= q;
    }
    return count;
}

bool Finite4(const KRVector4& c)
{
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w);
}

// The clip-space box of (x, y) and the bounds of w over the projected vertices; the box is empty,
// (1, 1) to (0, 0), until the first vertex sets it.
struct ClipBounds {
    double minX = 1.0, minY = 1.0, maxX = 0.0, maxY = 0.0;
    bool set = false;
    double smallestW = DBL_MAX, largestW = 2.2250738585072014e-308;

    void Add(const KRVector4& c)
    {
        if (!set) {
            minX = maxX = c.x;
            minY = maxY = c.y;
            set = true;
        } else {
            minX = c.x < minX ? c.x : minX;
            minY = c.y < minY ? c.y : minY;
            maxX = c.x > maxX ? c.x : maxX;
            maxY = c.y > maxY ? c.y : maxY;
        }
        smallestW = c.w < smallestW ? c.w : smallestW;
        largestW = c.w > largestW ? c.w : largestW;
    }

    void Merge(const ClipBounds& other)
    {
        if (!other.set)
            return;
        Add(KRVector4{float(other.minX), float(other.minY), 0.0f, float(other.smallestW)});
        Add(KRVector4{float(other.maxX), float(other.maxY), 0.0f, float(other.largestW)});
    }
};

} // namespace

KRRender3D::KRRender3D()
{
    camera.mode = kCameraLookFrom;
    camera.Init();
}

KRRender3D::~KRRender3D()
{
    lights.Clear();
}

bool KRRender3D::HasTarget()
{
    return colourBuffer != nullptr;
}

void KRRender3D::SetTarget(int32_t newWidth, int32_t newHeight, uint32_t* colour, int32_t* depth)
{
    if (!colour || !depth || newWidth <= 0 || newHeight <= 0) {
        width = height = 0;
        colourBuffer = nullptr;
        depthBuffer = nullptr;
    } else {
        width = newWidth;
        height = newHeight;
        colourBuffer = colour;
        depthBuffer = depth;
    }
    centreX = width * 0.5;
    centreY = height * 0.5;
    scaleX = width * 0.5;
    scaleY = height * -0.5;
}

void KRRender3D::SetCamera(const KRRenderCamera* newCamera)
{
    if (newCamera)
        camera = *newCamera;
    else
        camera.Init();
}

void KRRender3D::SetLights(const KRRenderLightSet* newLights)
{
    if (newLights)
        lights = *newLights;
    else
        lights.Clear();
}

void KRRender3D::Clear(uint32_t colour)
{
    if (!colourBuffer || width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; i++) {
        colourBuffer[i] = colour;
        depthBuffer[i] = INT32_MAX;
    }
}

bool KRRender3D::Render(KRRenderModelObject* model, const KRRenderTransform* transform, int32_t mode)
{
    if (!model)
        return true;
    model->translucentFirst = model->opaqueFirst = 0;
    model->translucentLast = model->opaqueLast = -1;

    // View: the turntable camera turns the world about the origin after moving it; the others move,
    // then turn.
    KRMatrix4 toEye, rotation, view, projection;
    toEye = KRRenderIdentity();
    toEye.m[12] = -camera.eye.x;
    toEye.m[13] = -camera.eye.y;
    toEye.m[14] = -camera.eye.z;
    camera.GetViewRotation(&rotation);
    if (camera.mode == kCameraTurntable)
        view = KRRenderProduct(rotation, toEye);
    else
        view = KRRenderProduct(toEye, rotation);
    camera.GetProjection(&projection, width, height, 0.0);
    if (camera.mode == kCameraTurntable) {
        KRMatrix4 inverse;
        view.GetInverse(&inverse);
        eyeX = inverse.m[12];
        eyeY = inverse.m[13];
        eyeZ = inverse.m[14];
        if (inverse.m[15] != 0.0 && inverse.m[15] != 1.0) {
            eyeX /= inverse.m[15];
            eyeY /= inverse.m[15];
            eyeZ /= inverse.m[15];
        }
    } else {
        eyeX = camera.eye.x;
        eyeY = camera.eye.y;
        eyeZ = camera.eye.z;
    }
    float v[16];
    for (int i = 0; i < 16; i++)
        v[i] = float(view.m[i]);
    const double* p = projection.m;

    ClipBounds all;
    int up = 0, down = model->triangleTotal - 1;
    if (down >= model->faceOrder.GetCount())
        down = model->faceOrder.GetCount() - 1;

    // First pass.
    const int shapeCount = model->shapeData.GetCount();
    for (int s = 0; s < shapeCount; s++) {
        if (cancel)
            return false;
        KRRenderModelShapeData* shape = model->shapeData[s];
        if (!shape)
            continue;
        shape->transform.UpdateWorld(transform);
        shape->box = KRBoundingBox4();
        for (int md = 0; md < shape->GetMeshDataCount(); md++) {
            if (cancel)
                return false;
            KRRenderModelMeshData* data = shape->GetMeshData(md);
            if (!data || !data->GetMesh())
                continue;
            KRRenderModelMeshObject* mesh = data->GetMesh();
            data->Update(&shape->transform.world);
            const int vertexCount = mesh->GetVertexCount();
            if (data->positions.GetCount() < vertexCount || data->projected.GetCount() < vertexCount)
                continue;
            const KRVector3* world = data->positions.GetData();
            KRVector4* projected = data->projected.GetData();
            // Each vertex is projected once; large meshes by ranges on every core. The box and the w
            // bounds are minima and maxima, the same in any order.
            ClipBounds bounds[kRenderMaxThreads];
            const int ranges = RangeCount(vertexCount);
            auto project = [&](int range) {
                ClipBounds& b = bounds[range];
                const int from = int(int64_t(vertexCount) * range / ranges);
                const int to = int(int64_t(vertexCount) * (range + 1) / ranges);
                for (int k = from; k < to; k++) {
                    if (cancel)
                        return;
                    const KRVector3& w = world[k];
                    const float ex = w.x * v[0] + w.y * v[4] + w.z * v[8] + v[12];
                    const float ey = w.x * v[1] + w.y * v[5] + w.z * v[9] + v[13];
                    const float ez = w.x * v[2] + w.y * v[6] + w.z * v[10] + v[14];
                    const double cx = ex * p[0] + ey * p[4] + ez * p[8] + p[12];
                    const double cy = ex * p[1] + ey * p[5] + ez * p[9] + p[13];
                    const double cz = ex * p[2] + ey * p[6] + ez * p[10] + p[14];
                    const double cw = ex * p[3] + ey * p[7] + ez * p[11] + p[15];
                    KRVector4& c = projected[k];
                    c = {float(cx), float(cy), float(cz), float(cw)};
                    if (Finite4(c))
                        b.Add(c);
                }
            };
            if (ranges <= 1)
                project(0);
            else
                Workers().Run(ranges, project);
            if (cancel)
                return false;
            for (int r = 0; r < ranges; r++)
                all.Merge(bounds[r]);

            const bool twoSided = mesh->HasTwoSidedMaterial();
            const bool translucent = mesh->HasTranslucentMaterial();
            const int materialCount = mesh->GetMaterialCount();
            const int layers = materialCount < 2 ? materialCount : 2;
            const int triangleCount = mesh->GetTriangleCount();
            if (data->polygons.GetCount() < triangleCount || data->faceNormals.GetCount() < triangleCount)
                continue;
            // Facing, near clipping and the polygon record are each triangle's own, so large meshes
            // take them by ranges on every core; the box and the filing in the face order follow in
            // triangle order, as one loop would make them.
            if (facing.size() < size_t(triangleCount)) {
                try {
                    facing.resize(size_t(triangleCount));
                } catch (const std::bad_alloc&) {
                    return false;
                }
            }
            const int triangleRanges = RangeCount(triangleCount);
            auto cull = [&](int range) {
                const int from = int(int64_t(triangleCount) * range / triangleRanges);
                const int to = int(int64_t(triangleCount) * (range + 1) / triangleRanges);
                for (int t = from; t < to; t++) {
                    if (cancel)
                        return;
                    KRRenderHomoPolygon& record = data->polygons[t];
                    record.count = 0;
                    int index[3];
                    bool valid = true;
                    for (int c = 0; c < 3; c++) {
                        index[c] = mesh->GetIndex(3 * t + c);
                        valid = valid && index[c] >= 0 && index[c] < vertexCount && Finite4(projected[index[c]]);
                    }
                    if (!valid)
                        continue;
                    KRVector3Dbl d;
                    d.x = (double(world[index[0]].x) + world[index[1]].x + world[index[2]].x) / 3.0 - eyeX;
                    d.y = (double(world[index[0]].y) + world[index[1]].y + world[index[2]].y) / 3.0 - eyeY;
                    d.z = (double(world[index[0]].z) + world[index[1]].z + world[index[2]].z) / 3.0 - eyeZ;
                    d.Normalize();
                    const KRVector3& fn = data->faceNormals[t];
                    const bool front = fn.x * d.x + fn.y * d.y + fn.z * d.z <= 0.0;
                    if (!front && !twoSided)
                        continue;
                    facing[size_t(t)] = front ? 1 : 0;

                    ClipVertex in[3], out[kClipRoom];
                    const int used = 4 + 2 * layers;
                    for (int c = 0; c < 3; c++) {
                        const KRVector4& pc = projected[index[c]];
                        in[c][0] = pc.x;
                        in[c][1] = pc.y;
                        in[c][2] = pc.z;
                        in[c][3] = pc.w;
                        for (int m = 0; m < layers; m++)
                            data->GetTexCoord(&in[c][4 + 2 * m], m, 3 * t + c);
                    }
                    const int n =
                        ClipNear(in, 3, out, used, camera.nearPlane, camera.viewOffsetX, camera.viewOffsetY);
                    if (n > 4)
                        continue;
                    record.count = n;
                    for (int c = 0; c < n; c++) {
                        for (int a = 0; a < 4; a++)
                            record.vertex[c][a] = float(out[c][a]);
                        for (int m = 0; m < layers; m++) {
                            record.texCoord[c][m][0] = float(out[c][4 + 2 * m]);
                            record.texCoord[c][m][1] = float(out[c][5 + 2 * m]);
                        }
                    }
                }
            };
            if (triangleRanges <= 1)
                cull(0);
            else
                Workers().Run(triangleRanges, cull);
            if (cancel)
                return false;
            for (int t = 0; t < triangleCount; t++) {
                const KRRenderHomoPolygon& record = data->polygons[t];
                // Fewer than three vertices: culled, invalid, or nothing left inside the near plane.
                if (record.count <= 2)
                    continue;
                for (int c = 0; c < record.count; c++)
                    KRExtendBoundingBox(&shape->box, KRVector4{record.vertex[c][0], record.vertex[c][1],
                                                               record.vertex[c][2], record.vertex[c][3]});
                if (up > down)
                    continue;
                const int i0 = mesh->GetIndex(3 * t), i1 = mesh->GetIndex(3 * t + 1), i2 = mesh->GetIndex(3 * t + 2);
                KRRenderModelFaceOrder& element = model->faceOrder[translucent ? up++ : down--];
                element.index.Set(s, md, t, -1);
                element.triangle = t;
                const float zSum = projected[i0].z + projected[i1].z + projected[i2].z;
                element.depth = double(zSum) / 3.0;
                element.frontFacing = facing[size_t(t)];
            }
        }
    }

    model->translucentFirst = 0;
    model->translucentLast = up - 1;
    model->opaqueFirst = down + 1;
    model->opaqueLast = model->triangleTotal - 1 < model->faceOrder.GetCount() - 1 ? model->triangleTotal - 1
                                                                                  : model->faceOrder.GetCount() - 1;
    KRSortFaceOrder(model->faceOrder.GetData(), model->translucentFirst, model->translucentLast);
    KRSortFaceOrder(model->faceOrder.GetData(), model->opaqueFirst, model->opaqueLast);

    // Early out: the clip-space box at the nearest and the farthest w, in pixels.
    const double boxMinX = all.minX, boxMinY = all.minY, boxMaxX = all.maxX, boxMaxY = all.maxY;
    const double a = 1.0 / (camera.nearPlane > all.smallestW ? camera.nearPlane : all.smallestW);
    const double b = 1.0 / (camera.farPlane < all.largestW ? camera.farPlane : all.largestW);
    double left = DBL_MAX, right = -DBL_MAX, top = DBL_MAX, bottom = -DBL_MAX;
    for (const double scale : {a, b}) {
        for (const double x : {boxMinX, boxMaxX}) {
            const double px = (scale * x + camera.viewOffsetX) * scaleX + centreX;
            left = px < left ? px : left;
            right = px > right ? px : right;
        }
        for (const double y : {boxMinY, boxMaxY}) {
            const double py = (scale * y + camera.viewOffsetY) * scaleY + centreY;
            top = py < top ? py : top;
            bottom = py > bottom ? py : bottom;
        }
    }
    const double columnsFrom = std::floor(left), columnsTo = std::floor(right) + 1.0;
    const double rowsFrom = std::floor(top), rowsTo = std::floor(bottom) + 1.0;
    if (!(std::fmin(columnsTo, double(width)) >= std::fmax(columnsFrom, 0.0)) ||
        !(std::fmin(rowsTo, double(height)) >= std::fmax(rowsFrom, 0.0)))
        return true;
    if (mode < 0 || mode > 5)
        return true;

    // A number no other draw of any renderer had, so that what a thread kept of an earlier draw is
    // never taken for this one's.
    static std::atomic<uint64_t> draws{0};
    drawSerial = ++draws;
    drawing = true;
    const bool drawn = DrawBands(model, mode);
    drawing = false;
    return drawn;
}

// The bands of rows are independent: each worker takes every element in order and draws only its
// rows, so every pixel sees the same fragments in the same order whatever the number of workers.
int KRRender3D::WorkerCount() const
{
    const int workers = threadCount > 0 ? threadCount : int(std::thread::hardware_concurrency());
    return workers < 1 ? 1 : (workers > kRenderMaxThreads ? kRenderMaxThreads : workers);
}

KRRenderWorkers& KRRender3D::Workers()
{
    if (!pool)
        pool = std::make_unique<KRRenderWorkers>();
    return *pool;
}

// Ranges of fewer vertices than this are not worth a thread.
int KRRender3D::RangeCount(int vertexCount) const
{
    const int ranges = vertexCount / 8192;
    const int workers = WorkerCount();
    return ranges < 1 ? 1 : (ranges < workers ? ranges : workers);
}

bool KRRender3D::DrawBands(KRRenderModelObject* model, int mode)
{
    int workers = WorkerCount();
    // Bands thinner than this cost more in repeated setup than they gain.
    workers = height / 16 < workers ? (height / 16 > 1 ? height / 16 : 1) : workers;
    if (workers <= 1)
        return SecondPass(model, mode, 0, height - 1, false);
    // A texture unpacks its pixels on its first read: that happens here, before the workers read at once.
    for (int s = 0; s < model->shapeData.GetCount(); s++) {
        KRRenderModelShapeData* shape = model->shapeData[s];
        for (int md = 0; shape && md < shape->GetMeshDataCount(); md++) {
            KRRenderModelMeshData* data = shape->GetMeshData(md);
            KRRenderModelMeshObject* mesh = data ? data->GetMesh() : nullptr;
            for (int m = 0; mesh && m < mesh->GetMaterialCount() && m < kRenderMaxLayers; m++) {
                KRRenderModelMaterialObject* material = mesh->GetMaterial(m);
                KRRenderModelTextureObject* texture = material ? material->GetTexture() : nullptr;
                if (texture)
                    texture->GetTexel(0, 0, 0);
            }
        }
    }
    bool results[kRenderMaxThreads] = {};
    Workers().Run(workers, [&](int k) {
        const int top = int(int64_t(height) * k / workers), bottom = int(int64_t(height) * (k + 1) / workers) - 1;
        results[k] = SecondPass(model, mode, top, bottom, true);
    });
    bool ok = true;
    for (int k = 0; k < workers; k++)
        ok = ok && results[k];
    return ok;
}

// Rows bandTop to bandBottom of the second pass; banded, an element whose first-pass polygon lies
// wholly outside the band is passed over before it is clipped.
bool KRRender3D::SecondPass(KRRenderModelObject* model, int mode, int bandTop, int bandBottom, bool banded)
{
    const int shapeCount = model->shapeData.GetCount();
    KRRenderPolygon polygon;
    KRRenderModelMaterialObject* materials[kRenderMaxLayers];
    const int ranges[2][2] = {{model->opaqueFirst, model->opaqueLast}, {model->translucentFirst, model->translucentLast}};
    for (const auto& range : ranges) {
        for (int e = range[1]; e >= range[0]; e--) {
            if (cancel)
                return false;
            const KRRenderModelFaceOrder& element = model->faceOrder[e];
            const int s = element.index.levels[0];
            if (s < 0 || s >= shapeCount)
                continue;
            KRRenderModelShapeData* shape = model->shapeData[s];
            if (!shape || !shape->visible)
                continue;
            KRRenderModelMeshData* data = shape->GetMeshData(element.index.levels[1]);
            if (!data || !data->GetMesh())
                continue;
            KRRenderModelMeshObject* mesh = data->GetMesh();
            const int t = element.triangle;
            if (t < 0 || t >= mesh->GetTriangleCount() || t >= data->faceNormals.GetCount())
                continue;
            if (banded && t < data->polygons.GetCount() && !MayReachRows(data->polygons[t], bandTop, bandBottom))
                continue;
            int layers = mesh->GetMaterialCount();
            layers = layers < 0 ? 0 : (layers > kRenderMaxLayers ? kRenderMaxLayers : layers);
            const int used = kAttrTex + 2 * layers;
            ClipVertex bufferA[kClipRoom], bufferB[kClipRoom];
            bool valid = true;
            for (int c = 0; c < 3; c++) {
                const int k = 3 * t + c;
                const int vi = mesh->GetIndex(k);
                if (vi < 0 || vi >= data->projected.GetCount() || vi >= data->positions.GetCount()) {
                    valid = false;
                    break;
                }
                double* out = bufferA[c];
                const KRVector4& pc = data->projected[vi];
                out[0] = pc.x;
                out[1] = pc.y;
                out[2] = pc.z;
                out[3] = pc.w;
                const KRVector3& pos = data->positions[vi];
                out[4] = pos.x;
                out[5] = pos.y;
                out[6] = pos.z;
                const int ni = mesh->GetNormalIndex(k);
                const KRVector3& nrm = ni >= 0 && ni < data->normals.GetCount() ? data->normals[ni] : data->faceNormals[t];
                out[7] = nrm.x;
                out[8] = nrm.y;
                out[9] = nrm.z;
                KRColorDbl colour;
                data->GetColour(&colour, k);
                out[10] = colour.r;
                out[11] = colour.g;
                out[12] = colour.b;
                out[13] = colour.a;
                for (int m = 0; m < layers; m++)
                    data->GetTexCoord(&out[kAttrTex + 2 * m], m, k);
            }
            if (!valid)
                continue;
            int n = ClipNear(bufferA, 3, bufferB, used, camera.nearPlane, camera.viewOffsetX, camera.viewOffsetY);
            if (n < 3)
                continue;
            // z' < 1, then X' and Y' within -1 to 1, each on the divided values.
            static const struct {
                int component;
                double limit;
                PlaneKind kind;
            } kPlanes[5] = {{2, 1.0, kBelow}, {0, -1.0, kAtLeast}, {0, 1.0, kAtMost}, {1, -1.0, kAtLeast}, {1, 1.0, kAtMost}};
            ClipVertex* from = bufferB;
            ClipVertex* to = bufferA;
            for (int p = 0; p < 5 && n >= 3; p++) {
                n = ClipPlane(from, n, to, used, kPlanes[p].component, kPlanes[p].limit, kPlanes[p].kind);
                ClipVertex* swap = from;
                from = to;
                to = swap;
            }
            if (n < 3 || n > kRenderMaxPolygon)
                continue;
            for (int i = 0; i < n; i++) {
                const double* in = from[i];
                polygon.screen[i][0] = in[0] * scaleX + centreX;
                polygon.screen[i][1] = in[1] * scaleY + centreY;
                polygon.screen[i][2] = in[2];
                polygon.screen[i][3] = in[3];
                std::memcpy(polygon.position[i], in + kAttrPosition, sizeof(double) * 3);
                std::memcpy(polygon.normal[i], in + kAttrNormal, sizeof(double) * 3);
                polygon.colour[i] = {in[10], in[11], in[12], in[13]};
                std::memcpy(polygon.texCoord[i], in + kAttrTex, sizeof(double) * 2 * size_t(layers));
            }
            for (int m = 0; m < layers; m++)
                materials[m] = mesh->GetMaterial(m);
            if (!(banded ? FillBand(mode, n, polygon, layers, materials, bandTop, bandBottom)
                         : DrawPolygon(mode, n, polygon, layers, materials)))
                return false;
        }
    }
    return true;
}

// The rows of the clipped polygon lie within those of the near-clipped one, give or take rounding.
bool KRRender3D::MayReachRows(const KRRenderHomoPolygon& record, int bandTop, int bandBottom) const
{
    if (record.count < 3)
        return false;
    double top = DBL_MAX, bottom = -DBL_MAX;
    for (int i = 0; i < record.count; i++) {
        const double y = double(record.vertex[i][1]) * scaleY + centreY;
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
    }
    return !(bottom + 2.0 < bandTop) && !(top - 2.0 > bandBottom + 1.0);
}

bool KRRender3D::DrawPolygon(int mode, int n, const KRRenderPolygon& polygon, int layers,
                             KRRenderModelMaterialObject* const* materials)
{
    switch (mode) {
    case 0:
        return FillPolygonMode0(n, polygon, layers, materials);
    case 1:
        return FillPolygonMode1(n, polygon, layers, materials);
    case 2:
        return FillPolygonMode2(n, polygon, layers, materials, false);
    case 3:
        return FillPolygonMode2(n, polygon, layers, materials, true);
    case 4:
        return FillPolygonMode4(n, polygon, layers, materials);
    case 5:
        return FillPolygonMode5(n, polygon, layers, materials);
    default:
        return true;
    }
}
