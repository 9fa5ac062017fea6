#pragma once

#include <cstdint>

#include <windows.h>

#include "app/shell/ValueDialog.h"

class DocumentWindow;
class MainWindow;

// The fill dialog "塗りつぶし" (template 195): the fill method, 0 "描画色", 1 "背景色", 2 "タイル(描画色)",
// 3 "タイル(背景色)".
class FillEditProcessDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 195;
    static constexpr int kMethodId = 1215;

    explicit FillEditProcessDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // Runs the dialog over the main window starting at method; true on "実行", with method then the
    // chosen one (untouched otherwise).
    static bool Run(MainWindow* main, int32_t& method);

    int32_t method = 0;

protected:
    bool AcceptValues() override;
};

// The canvas colour dialog "キャンバス色の変更" (template 212): the colour and "透明".
class SetCanvasColorEditProcessDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 212;
    static constexpr int kColourId = 1272;
    static constexpr int kTransparentId = 1262;

    explicit SetCanvasColorEditProcessDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // Runs the dialog over the main window starting at the values; true on "変更", with both then the
    // chosen ones (untouched otherwise).
    static bool Run(MainWindow* main, uint32_t& colour, uint8_t& transparent);

    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

    uint32_t colour = 0xFFFFFFFF;
    uint8_t transparent = 0;

protected:
    bool AcceptValues() override;
};

// The document's grid dialog "グリッド設定" (template 220): whether the document has a grid of its own
// ("個別設定を有効にする") and that grid's size and colour, which can be edited only while it does.
class EditGridDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 220;
    static constexpr int kOwnGridId = 1349;
    static constexpr int kWidthId = 1267;
    static constexpr int kWidthSpinId = 1269;
    static constexpr int kHeightId = 1271;
    static constexpr int kHeightSpinId = 1274;
    static constexpr int kColourId = 1261;

    explicit EditGridDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // Runs the dialog for the document; on "設定" stores what changed in the document and, when
    // anything was stored, redraws its canvas and the tool bar's check marks. True on "設定".
    static bool Run(MainWindow* main, DocumentWindow* document);
    // Stores the dialog's values in the document as "設定" does; true when anything changed.
    bool Apply(MainWindow& main, DocumentWindow& document) const;

    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;

    uint8_t ownGrid = 0;
    int32_t gridWidth = 16;
    int32_t gridHeight = 16;
    uint32_t gridColor = 0xFFFF0000; // as the button shows it: alpha 0xFF

protected:
    bool AcceptValues() override;

private:
    // The size and colour items follow the check box.
    void EnableGridItems(bool enable);
};
