#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "PathTestSupport.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/shell/CommandEnableTests.h"
#include "history/DocumentSnapshot.h"

// Path scenes for the structure, order and visibility commands: paths of one path layer named by
// their first point's colour, and the whole document compared before and after undo and redo.
class PathStructureTest : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        layer = PushPathLayer("paths");
    }
    // The positions of the path's points, "x,y" each.
    static std::string Xy(PathObject* path)
    {
        std::string out;
        for (int i = 0; path && i < path->points.GetCount(); i++) {
            char text[48];
            std::snprintf(text, sizeof text, "%s%g,%g", i ? " " : "", path->points[i].point.x,
                          path->points[i].point.y);
            out += text;
        }
        return out;
    }
    // Every stored member of every point; the profile by its values.
    static std::vector<std::string> Members(PathObject* path)
    {
        std::vector<std::string> out;
        for (int i = 0; i < path->points.GetCount(); i++) {
            const PathCPData& d = path->points[i];
            const PathCP& p = d.point;
            char text[400];
            std::snprintf(text, sizeof text,
                          "(%g,%g) in (%g,%g) out (%g,%g) seed %d colour %08X mode %d taper %d/%d %d/%d straight %d "
                          "hidden %d brush %p selected %d profile",
                          p.x, p.y, p.inX, p.inY, p.outX, p.outY, p.seed, p.colour, p.handleMode, p.inTaperShape,
                          p.inTaperRange, p.outTaperShape, p.outTaperRange, p.straight, p.hidden,
                          static_cast<void*>(p.brush), d.selected);
            std::string line = text;
            for (int k = 0; p.pressure && k < p.pressure->points.GetCount(); k++) {
                std::snprintf(text, sizeof text, " %.4f:%.4f", p.pressure->points[k].position,
                              p.pressure->points[k].pressure);
                line += text;
            }
            out.push_back(line);
        }
        return out;
    }
    // The path at the sub-layer, hidden ones too; null for anything else.
    PathObject* PathAt(int subLayer) { return layer->GetPathAt(subLayer, true); }
    // The order of the sub-layers by the first point's colour's low byte as a letter ('A' + byte).
    std::string Order()
    {
        std::string out;
        for (int i = 0; i < layer->GetSubLayerCount(); i++) {
            PathObject* path = PathAt(i);
            out += path && path->points.GetCount() ? char('A' + (path->points[0].point.colour & 0xFF)) : '?';
        }
        return out;
    }
    // Makes the path at the sub-layer the edited one with the hit on it (part -1: no hit).
    void Edit(int subLayer, int part = kPathHitNone, int point = -1)
    {
        document.SelectSubLayer(0, subLayer, false, true, false, false, true);
        document.pathSelectStatus = PathSelectStatus();
        if (part != kPathHitNone) {
            document.pathSelectStatus.layer = 0;
            document.pathSelectStatus.subLayer = subLayer;
            document.pathSelectStatus.point = point;
            document.pathSelectStatus.part = part;
        }
    }
    // Selects exactly the listed points of the path and counts the layer again.
    void Select(PathObject* path, const std::vector<int>& points)
    {
        for (int i = 0; i < path->points.GetCount(); i++)
            path->points[i].selected = 0;
        for (int i : points)
            path->points[i].selected = 1;
        path->RecountSelected();
        layer->RecountPoints();
    }
    DocumentSnapshot Snapshot() { return TakeSnapshot(document, scratch); }
    // Undo gives the document back as it was before, redo as it was after, and again.
    void ExpectUndoAndRedo(const DocumentSnapshot& before)
    {
        const DocumentSnapshot after = Snapshot();
        for (int round = 0; round < 2; round++) {
            document.Undo();
            EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "") << "undo, round " << round;
            document.Redo(false);
            EXPECT_EQ(CompareSnapshots(Snapshot(), after, kSide), "") << "redo, round " << round;
        }
    }
    int Entries() { return document.history.GetCount(); }

    LayerObjectPath* layer = nullptr;
    std::vector<KRPixel64> scratch;
};
