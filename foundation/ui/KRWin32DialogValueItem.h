#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/ui/KRWin32DialogItem.h"

// A companion control of a value item (buddy edit field or the up-down control of a slider): it
// moves sideways with the item's own control when the dialog grows, and never changes size.
struct KRWin32DialogCompanion {
    HWND handle = nullptr;
    RECT templateRect = {}; // in the dialog's client coordinates, right after binding
    RECT currentRect = {};

    // Finds the control with id in dialog and records its rectangle; false when there is none.
    bool Bind(HWND dialog, int id);
    // Shifts the template rectangle by dx and places the control there.
    void MoveBy(int dx);
};

// The base of the value items: the item's own control with its companions (a buddy edit field,
// the up-down control of a slider), which share its id lookup, enabling, showing and sideways
// layout. An id of 0 means no such companion.
class KRWin32DialogValueItem : public KRWin32DialogItem {
public:
    KRWin32DialogValueItem(int controlId, int buddyId, int spinId, int layoutFlags, int focusReturnMode);
    ~KRWin32DialogValueItem() override;

    bool HasId(int id) override;
    bool HasHandle(HWND hwnd) override;
    void Enable(bool enable) override;
    void Show(bool show) override;
    // The up-down item goes before the own control gets its procedure back.
    void OnDestroy() override;
    void Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force) override;

protected:
    // Finds the buddy field (always when required, else only for an id other than 0; a missing one
    // writes missingMessage with its id) and binds the up-down item of a spin id.
    bool BindCompanions(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target, bool buddyRequired,
                        const char* missingMessage);
    // The whole number typed into the buddy field for an edit notification, held to minimum..maximum;
    // false when there is nothing to do. rewrite is set when leaving the field must write it back.
    bool ReadTypedInt(int id, int code, int minimum, int maximum, int* clamped, bool* rewrite);
    void WriteBuddyInt(int value);
    // Writes value with precision decimals; shown receives what the field reads as.
    void WriteBuddyDecimal(int precision, double value, double* shown);

    int buddyId;
    KRWin32DialogCompanion buddy;
    int spinId;
    KRWin32DialogBaseItem* spin = nullptr; // owned while the dialog lives
    KRWin32DialogCompanion spinPlace;
};

// Whole numbers between a minimum and a maximum, shown by an up-down control and an optional
// buddy edit field. Typing that changes the clamped value notifies code 0 with the value; leaving
// the field rewrites a bad entry; every arrow scroll notifies code 0 with the position.
class KRWin32DialogItemSpin : public KRWin32DialogValueItem {
public:
    KRWin32DialogItemSpin(int controlId, int value, int minimum, int maximum, int buddyId = 0, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;
    int64_t OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void SetRange(int minimum, int maximum);
    virtual int GetValue();
    // Returns the clamped value; before the control exists the argument, storing nothing.
    virtual int SetValue(int value, bool redraw = true, bool forceText = true);

    int GetMinimum() const { return minimum; }
    int GetMaximum() const { return maximum; }

protected:
    int value;
    int minimum;
    int maximum;
    int lastValue; // last value notified or written into the field
};

// A double with a number of decimals, in a buddy edit field with an up-down control beside it.
// Every change notifies code 0 with value 1 = 0; the application reads GetValue.
class KRWin32DialogItemDecimalSpin : public KRWin32DialogValueItem {
public:
    // GetValue status codes.
    static constexpr int kStatusEmpty = 1;      // no field, or nothing but commas in it (value 0)
    static constexpr int kStatusNotNumber = 2;  // not a whole number text, or beyond a double (value 0)
    static constexpr int kStatusOutOfRange = 4; // outside minimum..maximum (value kept)

    // A step below 1e-6 becomes one unit of the last decimal shown.
    KRWin32DialogItemDecimalSpin(int controlId, int buddyId, int precision, double value, double minimum,
                                 double maximum, double step, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;
    int64_t OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void SetRange(double minimum, double maximum);
    // The number in the field; status (when given) receives 0 or one of the status codes.
    virtual double GetValue(int* status = nullptr);
    // Returns the clamped value (not the rounded one the field shows).
    virtual double SetValue(double value);

    int GetPrecision() const { return precision; }
    double GetStep() const { return step; }
    double GetCurrentValue() const { return currentValue; }

protected:
    double currentValue;
    int precision;
    double initialValue;
    double minimum;
    double maximum;
    double step;
};

// Whole numbers on a trackbar, with an optional buddy edit field and an optional up-down control
// that steps the field. Trackbar moves notify code 0 with the position, typing code 0 with the
// clamped value when it moves the trackbar.
class KRWin32DialogItemSlider : public KRWin32DialogValueItem {
public:
    KRWin32DialogItemSlider(int controlId, int value, int minimum, int maximum, int buddyId = 0, int spinId = 0,
                            int layoutFlags = 0, int focusReturnMode = kFocusStays);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;
    int64_t OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void SetRange(int minimum, int maximum, bool redraw);
    virtual int GetValue();
    virtual int SetValue(int value, bool redraw = true, bool forceText = true);

    int GetMinimum() const { return minimum; }
    int GetMaximum() const { return maximum; }

protected:
    int value;
    int minimum;
    int maximum;
};

// A double with one decimal on a trackbar of whole numbers, with a buddy edit field and an
// optional up-down control. Typing and arrows notify code 0 with value 1 = 0, trackbar moves
// code 0 with the whole position.
class KRWin32DialogItemDecimalSlider : public KRWin32DialogValueItem {
public:
    KRWin32DialogItemDecimalSlider(int controlId, int buddyId, double value, double minimum, double maximum,
                                   int spinId = 0, int layoutFlags = 0);

    HWND GetHandle(int controlId) override;
    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;
    int64_t OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The trackbar runs over the whole numbers inside minimum..maximum.
    virtual void SetRange(double minimum, double maximum, bool redraw);
    // length (when given) receives the length of the field's text without commas.
    virtual double GetValue(int* length = nullptr);
    virtual double SetValue(double value, bool redraw = true);

    int GetTrackMinimum() const { return trackMinimum; }
    int GetTrackMaximum() const { return trackMaximum; }
    double GetCurrentValue() const { return currentValue; }

protected:
    double initialValue;
    double minimum;
    double maximum;
    int trackMinimum = 0;
    int trackMaximum = 0;
    double currentValue;
    int precision = 1;
    double step;
};

// A progress bar over a range; it sends no notifications.
class KRWin32DialogItemProgress : public KRWin32DialogValueItem {
public:
    KRWin32DialogItemProgress(int controlId, int value, int minimum, int maximum, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;

    virtual void SetRange(int minimum, int maximum);
    virtual int GetValue();
    virtual int SetValue(int value);

protected:
    int value;
    int minimum;
    int maximum;
};
