#pragma once

#include "app/panels/PictureListPanel.h"
#include "foundation/core/KRArray.h"
#include "foundation/ui/KRWin32PictureList.h"

// A tab of entries of one kind: its caption, the entries and the one last picked or first added
// (-1 none).
template <class Entry>
class PictureListTab {
public:
    PictureListTab() = default;
    PictureListTab(const PictureListTab&) = default;
    PictureListTab& operator=(const PictureListTab&) = default;
    virtual ~PictureListTab() = default;

    KRString name;
    KRArray<Entry> entries;
    int32_t selected = -1;
};

// The skeleton with its tab records: an array of Tab (a PictureListTab of Entry) by value.
template <class Entry, class Tab>
class PictureListPanelOf : public PictureListPanel {
public:
    using PictureListPanel::PictureListPanel;

    int GetTabCount() const override { return tabs.GetCount(); }
    KRString GetTabName(int tab) const override { return ValidTab(tab) ? tabs[tab].name : KRString(); }
    void SetTabName(int tab, const KRString& name) override
    {
        if (ValidTab(tab))
            tabs[tab].name = name;
    }
    int GetEntryCount(int tab) const override { return ValidTab(tab) ? tabs[tab].entries.GetCount() : 0; }
    int GetSelectedEntry(int tab) const override { return ValidTab(tab) ? tabs[tab].selected : -1; }
    void SetSelectedEntry(int tab, int entry) override
    {
        if (ValidTab(tab))
            tabs[tab].selected = entry;
    }

    // Appends a copy to the tab (-1 the shown one); its index, or -1.
    int AddEntry(const Entry& entry, int tab)
    {
        tab = ResolveTab(tab);
        if (tab < 0 || !list)
            return -1;
        const int index = tabs[tab].entries.Add(entry);
        if (index < 0)
            return -1;
        EntryAdded(tab, index);
        return index;
    }

    // entry -1 is the tab's selected one; null when there is none.
    Entry* GetEntry(int entry, int tab) const
    {
        tab = ResolveTab(tab);
        if (tab < 0 || !list)
            return nullptr;
        if (entry < 0)
            entry = tabs[tab].selected;
        if (entry < 0 || entry >= tabs[tab].entries.GetCount())
            return nullptr;
        return &tabs[tab].entries[entry];
    }

    const KRArray<Tab>& GetTabs() const { return tabs; }

protected:
    bool ValidTab(int tab) const { return tab >= 0 && tab < tabs.GetCount(); }

    bool InsertTabRecord(int index, const KRString& name) override
    {
        Tab tab;
        tab.name = name;
        return tabs.InsertAt(index, tab) >= 0;
    }
    void RemoveTabRecord(int tab) override { tabs.RemoveAt(tab, 1); }
    void RemoveAllTabRecords() override { tabs.RemoveAll(); }
    void SwapTabRecords(int a, int b) override
    {
        const Tab held = tabs[a];
        tabs[a] = tabs[b];
        tabs[b] = held;
    }
    void RemoveEntryRecord(int tab, int entry) override { tabs[tab].entries.RemoveAt(entry, 1); }
    // Removing shrinks nothing, so the copy always finds its room again; should it not, it goes back
    // where it was rather than be lost.
    bool MoveEntryRecord(int tab, int target, int source) override
    {
        KRArray<Entry>& entries = tabs[tab].entries;
        const Entry moved = entries[source];
        entries.RemoveAt(source, 1);
        const int placed = target < entries.GetCount() ? entries.InsertAt(target, moved) : entries.Add(moved);
        if (placed >= 0)
            return true;
        entries.InsertAt(source, moved);
        return false;
    }

    KRArray<Tab> tabs;
};
