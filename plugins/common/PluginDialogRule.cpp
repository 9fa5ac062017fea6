#include "plugins/common/PluginDialogRule.h"

bool PluginDialogValues::operator==(const PluginDialogValues& other) const
{
    if (count != other.count)
        return false;
    for (int i = 0; i < count && i < kMax; ++i)
        if (values[i] != other.values[i])
            return false;
    return true;
}

PluginDialogOutcome PluginDialogRule::OnButton(int id, const PluginDialogValues& read, bool valid)
{
    if (id == kPluginDialogCancel)
        return PluginDialogOutcome::kEndCancel;
    if (id != kPluginDialogOk && id != kPluginDialogPreview)
        return PluginDialogOutcome::kNotMine;
    if (!valid)
        return PluginDialogOutcome::kStayOpen;
    PluginDialogValues kept = target.GetValues();
    target.SetValues(read);
    if (read != lastApplied) {
        if (apply != nullptr && !apply())
            return PluginDialogOutcome::kEndCancel;
        lastApplied = read;
    }
    if (id == kPluginDialogPreview) {
        target.SetValues(kept);
        return PluginDialogOutcome::kStayOpen;
    }
    return PluginDialogOutcome::kEndOk;
}
