#pragma once

class DocumentWindow;
class ExLayerProcess;
class KRWin32FontObject;

// What a document asks of the tool-mode bar: the current tool and switching to another one.
class ModeToolBar {
public:
    virtual ~ModeToolBar() = default;

    // Makes tool current, shows its option sheet and, with notify, tells every document (or only
    // the given one) to change its tool.
    virtual void SetToolMode(int tool, bool notify, DocumentWindow* document) = 0;

    int currentTool = 0; // 0 to 20
    int editMode = 0;    // 0 drawing, 1 path editing, 2 extension layer
    // The tool each of the first two pages comes back to.
    int drawingPageTool = 0;
    int pathPageTool = 0;
    // The extension-layer process whose tool window is shown; not owned.
    ExLayerProcess* exLayerProcess = nullptr;

    // The text sheet (199): the font of new characters, vertical writing (item 1216) and the colour
    // choice (item 1254; 1 takes the inactive colour). Stand-in: the sheet's controls join with the
    // mode tool bar's issue; until then there is no font and the values stay as set.
    virtual KRWin32FontObject* GetTextFont() { return nullptr; }
    uint8_t textVertical = 0;
    int32_t textColorOption = 0;
};
