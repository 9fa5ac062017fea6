// Stand-in: the operations of the pending edits, the pointer input, the tools, the transform, the
// selection and the paths that the document's core calls, each with the smallest
// honest body. Each moves to its own file, with its real behaviour, when its issue is built.
#include "app/canvas/DocumentWindow.h"

#include <cstdint>
#include <cstring>

#include "app/document/LayerObject.h"
#include "app/shell/MainWindow.h"

