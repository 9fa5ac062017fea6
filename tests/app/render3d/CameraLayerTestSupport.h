#pragma once

#include <string>
#include <vector>

#include "HeadlessDocument.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/shell/AppSeams.h"
#include "foundation/imaging/KRWin32DIB.h"

inline std::string Text(const KRString& s)
{
    return s.GetData() ? std::string(s.GetData(), size_t(s.GetLength())) : std::string();
}

// A pointer sample at the canvas point, the window point on it as at 100 %, with the keys held.
inline TabletStatus PointerSample(KRVector2Dbl p, bool shift = false, bool ctrl = false, bool alt = false)
{
    TabletStatus s;
    s.x = static_cast<float>(p.x);
    s.y = static_cast<float>(p.y);
    s.windowPosition = {static_cast<int>(p.x), static_cast<int>(p.y)};
    s.shift = shift ? 1 : 0;
    s.ctrl = ctrl ? 1 : 0;
    s.alt = alt ? 1 : 0;
    return s;
}

// A windowless document that knows the camera process, with the clock, the message box and the name
// entry answered by the test: the clock reads testTick, a message box is logged in boxes and answers
// boxAnswer, a name entry is logged in namePrompts ("initial|prompt|min|max") and answers nameAnswer
// (null: cancelled).
class CameraDocumentTest : public HeadlessDocumentTest {
protected:
    struct Box {
        std::string text;
        std::string caption;
    };

    void SetUp() override
    {
        HeadlessDocumentTest::SetUp();
        window.exLayerProcesses.Add(&cameraProcess);
        savedTick = AppGetTickCount;
        savedBox = AppShowMessageBox;
        savedName = AppRunNameEntry;
        AppGetTickCount = ReadTick;
        AppShowMessageBox = AnswerMessageBox;
        AppRunNameEntry = AnswerNameEntry;
        testTick = 100000;
        boxes.clear();
        boxAnswer = 6;
        namePrompts.clear();
        nameAnswer = nullptr;
    }
    void TearDown() override
    {
        AppGetTickCount = savedTick;
        AppShowMessageBox = savedBox;
        AppRunNameEntry = savedName;
        HeadlessDocumentTest::TearDown();
    }
    // A white w x h document, shown at zoom through a frame buffer of frameWidth x frameHeight when
    // those are above 0.
    void MakeDocument(int w, int h, int frameWidth = 0, int frameHeight = 0, int zoom = 100)
    {
        ASSERT_TRUE(document.InitImage(w, h, 0xFFFFFFFF, false, 0));
        if (frameWidth <= 0 || frameHeight <= 0)
            return;
        ASSERT_TRUE(document.AttachFrameBuffer(frameWidth, frameHeight));
        document.zoom = zoom;
        document.canvasWindowRect = VMRect(0, 0, frameWidth, frameHeight);
    }
    // A new layer of the process on top, current; null when the process made none.
    template <class T> T* AddLayerOf(InternalExLayerProcess& process)
    {
        auto* made = static_cast<T*>(process.CreateLayer(&document));
        if (!made)
            return nullptr;
        document.layers.InsertAt(0, made);
        made->AddRef();
        document.currentLayer = 0;
        return made;
    }
    static std::string BodyOf(LayerObject* layer)
    {
        return WrittenBytes([&](KRFile* f) { return layer->WriteBody(f); });
    }
    // A press at from, one move and the release at to on the layer, with the keys held throughout; the
    // release's result, or -100 when the press was refused.
    static int DragOn(CameraLayerObject& layer, KRVector2Dbl from, KRVector2Dbl to, bool shift, bool ctrl, bool alt)
    {
        TabletStatus press = PointerSample(from, shift, ctrl, alt);
        if (!layer.OnPointerDown(press, 0, 0, false))
            return -100;
        layer.OnPointerMove(PointerSample(to, shift, ctrl, alt));
        return layer.OnPointerUp(PointerSample(to, shift, ctrl, alt));
    }
    // The bytes of the frame buffer.
    std::string Frame()
    {
        KRWin32DIB* frame = document.GetFrameBuffer();
        return std::string(static_cast<const char*>(frame->GetBits()),
                           size_t(frame->GetWidth()) * size_t(frame->GetHeight()) * 4);
    }
    // The command of the newest entry's first redo step when that is an extension-layer step, else -1.
    int64_t NewestRedoCommand()
    {
        auto* step = dynamic_cast<ExLayerDocumentHistoryProc*>(document.history.GetEntry(0)->redoSteps[0]);
        return step ? step->value1 : -1;
    }

    static DWORD ReadTick() { return testTick; }
    static int AnswerMessageBox(KRWin32Window*, bool, const char* text, const char* caption, int, int,
                                const char* const*,
                          const int*, int)
    {
        boxes.push_back({text ? text : "", caption ? caption : ""});
        return boxAnswer;
    }
    static KRString AnswerNameEntry(KRWin32Window*, KRWin32DialogWindow*, const char* initial, const char* prompt,
                              int minLength, int maxLength)
    {
        namePrompts.push_back(std::string(initial ? initial : "") + "|" + (prompt ? prompt : "") + "|" +
                              std::to_string(minLength) + "|" + std::to_string(maxLength));
        return nameAnswer ? KRString(nameAnswer) : KRString();
    }

    static inline DWORD testTick = 100000;
    static inline std::vector<Box> boxes;
    static inline int boxAnswer = 6;
    static inline std::vector<std::string> namePrompts;
    static inline const char* nameAnswer = nullptr;

    InternalExLayerProcess cameraProcess{kCommandCameraLayer};

private:
    decltype(AppGetTickCount) savedTick = nullptr;
    decltype(AppShowMessageBox) savedBox = nullptr;
    decltype(AppRunNameEntry) savedName = nullptr;
};
