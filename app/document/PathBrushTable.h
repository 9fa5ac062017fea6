#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"

class DocumentWindow;
class KRFile;
class LayerObjectPath;
class PathBrushObject;

// Tables of path brushes as the stored forms carry them ahead of the paths that refer to them by a
// 1-based index. Every brush read joins its document's path-brush list, which owns it.

// Reads one brush record of the version, with the fields that tables of version 4 and below keep
// after it; a new brush (tableNumber -1), or null at a short read or a value out of range.
PathBrushObject* ReadPathBrushRecord(KRFile* stream, int32_t version);

// Enters a brush just read into the document's list and gives the brush the table entry is: with
// match, an equal brush of the list (the new one is deleted); otherwise the new brush, appended with
// a reference and given its picture. Null when the list cannot grow (the new brush is deleted).
PathBrushObject* AdoptPathBrush(DocumentWindow* document, PathBrushObject* brush, bool match);

// The table of the self-contained path-layer body and of the sub-layer list record: count, record
// version, then the records. Brushes are adopted with matching; those before a failure stay in the
// document's list.
bool ReadPathBrushTable(DocumentWindow* document, KRFile* stream, KRArray<PathBrushObject*>& table);

// Numbers and writes the brushes that the path sub-layers at the indexes (all when null) refer to.
bool WritePathBrushTable(KRFile* stream, LayerObjectPath* layer, const KRArray<int>* indexes);
