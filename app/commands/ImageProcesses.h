#pragma once

#include <cstdint>

#include "app/commands/CommandClasses.h"

// Stand-in: the image processes (resize, scale, rotate, flip, trim) with their prepare, dialog and
// phase protocol come with the image-process issue; until then each holds its id and kind in the
// command table and runs nothing (-1).
class ImageProcess : public CommandClass<ImageProcess, CommandProcess, kCategoryImage> {
public:
    explicit ImageProcess(int32_t id, int32_t kind = 0) : CommandClass(id), kind(kind) {}
    KRString GetName() override { return KRString(); }
    int Execute(DocumentWindow*) override { return kCommandNothingDone; }

    int32_t kind; // the variant of a process that carries several (rotation, flip direction)
};

class ResizeImageProcess : public CommandClass<ResizeImageProcess, ImageProcess, kCategoryImage> {
public:
    using CommandClass::CommandClass;
};

class ScaleImageProcess : public CommandClass<ScaleImageProcess, ImageProcess, kCategoryImage> {
public:
    using CommandClass::CommandClass;
};

// Kind 0 a given angle, 1 right 90, 2 left 90, 3 half a turn.
class RotateImageProcess : public CommandClass<RotateImageProcess, ImageProcess, kCategoryImage> {
public:
    RotateImageProcess(int32_t id, int32_t kind) : CommandClass(id) { this->kind = kind; }
};

// Kind 0 horizontal, 1 vertical.
class FlipImageProcess : public CommandClass<FlipImageProcess, ImageProcess, kCategoryImage> {
public:
    FlipImageProcess(int32_t id, int32_t kind) : CommandClass(id) { this->kind = kind; }
};

class TrimImageProcess : public CommandClass<TrimImageProcess, ImageProcess, kCategoryImage> {
public:
    using CommandClass::CommandClass;
};

// Stand-in: the layer processes (scale, rotate, flip one layer) come with the layer-process issue;
// until then each runs nothing (-1).
class LayerProcess : public CommandClass<LayerProcess, CommandProcess, kCategoryLayer> {
public:
    explicit LayerProcess(int32_t id, int32_t kind = 0) : CommandClass(id), kind(kind) {}
    KRString GetName() override { return KRString(); }
    int Execute(DocumentWindow*) override { return kCommandNothingDone; }

    int32_t kind; // as the image processes' kinds
};

class ScaleLayerProcess : public CommandClass<ScaleLayerProcess, LayerProcess, kCategoryLayer> {
public:
    using CommandClass::CommandClass;
};

class RotateLayerProcess : public CommandClass<RotateLayerProcess, LayerProcess, kCategoryLayer> {
public:
    RotateLayerProcess(int32_t id, int32_t kind) : CommandClass(id) { this->kind = kind; }
};

class FlipLayerProcess : public CommandClass<FlipLayerProcess, LayerProcess, kCategoryLayer> {
public:
    FlipLayerProcess(int32_t id, int32_t kind) : CommandClass(id) { this->kind = kind; }
};
