#pragma once

class DocumentWindow;
class VMRect;

// What a document asks of the preview window: which document it shows, fitting that document into
// the window and redrawing it.
class PreviewWindow {
public:
    virtual ~PreviewWindow() = default;

    // Fits the document into the window.
    virtual void UpdateLayout() = 0;
    // Redraws the rectangle of the document (null: all), optionally laying it out first, and
    // invalidates the window when asked.
    virtual void UpdateImage(const VMRect* rect, bool relayout, bool invalidate) = 0;

    DocumentWindow* document = nullptr; // the document the window shows; not owned
};
