/*
 * Turns a button press into an outcome, passing the values read to the target and applying them
 * when needed.
 */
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

bool PluginDialogRule::Differs(const PluginDialogValues& read) const
{
    // The default limit compares everything, count included; a limit of 2 looks at values[0] and
    // values[1] alone.
    if (compared >= PluginDialogValues::kMax)
        return read != lastApplied;
    for (int i = 0; i < compared; ++i)
        if (read.values[i] != lastApplied.values[i])
            return true;
    return false;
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
    // Must precede apply, which takes no arguments and works from the current settings.
    target.SetValues(read);
    if (always || Differs(read)) {
        if (apply != nullptr && !apply())
            return PluginDialogOutcome::kEndCancel;
        // A preview records its values too, so OK with the same ones skips apply unless always is
        // set.
        lastApplied = read;
    }
    if (id == kPluginDialogPreview) {
        target.SetValues(kept);
        return PluginDialogOutcome::kStayOpen;
    }
    return PluginDialogOutcome::kEndOk;
}
