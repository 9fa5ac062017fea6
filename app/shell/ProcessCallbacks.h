#pragma once

// The callbacks the main window's runners hand to the process dialogs. They take no context: each
// finds the running process and its document through the main window, or through the batch run of
// its own thread while a command's ExecuteBatch runs there, and does nothing (false) outside a run.

// Applies the running image process to the process document; true when the application succeeded,
// the result waiting in the main window's applyResult either way.
bool ApplyImageProcessCallback();
// The same for the running layer process and for the running filter.
bool ApplyLayerProcessCallback();
bool ApplyFilterCallback();
// Keeps a copy of the running filter's parameter block for the repeat commands; false outside a
// filter run, in a batch run, or when the copy cannot be had (then nothing is kept).
bool StoreFilterParameters(int length, const void* data);
