#pragma once

#include <cstdint>

#include "app/document/FileImageAccess.h"

// Stand-in: the hdi format's loader and saver (the hdi issue) take index 0 of the format lists; until
// then this pair keeps the place with the format's name and extension, and every open and every save
// fails, so that no file is read or written wrongly.
class HdiFormatLoaderStandIn : public FileImageLoader {
public:
    KRString GetDescription() override;
    KRString GetExtension() override;
    int32_t Open(const char* path, int32_t flag) override;
};

class HdiFormatSaverStandIn : public FileImageSaver {
public:
    KRString GetDescription() override;
    KRString GetExtension() override;
    int32_t Begin(const char* path, int32_t* mode, int32_t* keepAlpha, int32_t* alphaThreshold,
                  const char* optionText) override;
};
