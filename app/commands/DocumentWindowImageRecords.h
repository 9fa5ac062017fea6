#pragma once

#include <cstdint>

#include "app/document/ImageAccess.h"

class PathBrushObject;
class PathCPData;
class PathObject;

// The fixed 32-bit records in which path brushes, control points and path fills cross ImageAccess
// to and from sources other than the hdi format. Brushes are named by number: 0 none, n the n-th
// entry of the document's brush list (reading) or the brush whose tableNumber is n (writing).

// The 17 values: f32 minimum size, f32 size, size jitter, minimum density, density, interval, the four
// pressure and drawing flags, blur, angle, angle jitter, rotate, kind, picture id, picture scale.
void PathBrushFromRecord(const PluginPathBrushRecord& record, PathBrushObject& brush);
void PathBrushToRecord(const PathBrushObject& brush, PluginPathBrushRecord& record);

// A control point: six f32 coordinates, seed and colour, the handle mode and the four taper codes,
// the straight and hidden flags, the brush number. False for a code out of range or a brush number
// beyond the list; the point is then unchanged.
bool PathCpFromRecord(const PluginPathCpRecord& record, PathCPData& point, PathBrushObject* const* brushes,
                      int brushCount);
void PathCpToRecord(const PathCPData& point, PluginPathCpRecord& record);

// A path's fill and gradation: fill mode, fill area, seed, colour, gradation type, the gradation line
// (four f32, carried as bits), offset and scale, first opacity, second colour, second opacity, reverse,
// the brush number. False, with the path unchanged, on a value out of range or a brush beyond the list.
bool PathFillFromRecord(const PluginPathFillRecord& record, PathObject& path, PathBrushObject* const* brushes,
                        int brushCount);
void PathFillToRecord(const PathObject& path, PluginPathFillRecord& record);
