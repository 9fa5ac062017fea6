/*
 * Loader and saver give the same description and extension from one shared pair of constants, and
 * refuse all file work.
 */
#include "app/document/HdiFormatStandIn.h"

namespace {

const char* const kHdiDescription = "ハルドイメージファイル";
const char* const kHdiExtension = "hdi";

} // namespace

KRString HdiFormatLoaderStandIn::GetDescription()
{
    return KRString(kHdiDescription);
}

KRString HdiFormatLoaderStandIn::GetExtension()
{
    return KRString(kHdiExtension);
}

// 0 reports a failure; -1 would mean the user cancelled.
int32_t HdiFormatLoaderStandIn::Open(const char*, int32_t)
{
    return 0;
}

KRString HdiFormatSaverStandIn::GetDescription()
{
    return KRString(kHdiDescription);
}

KRString HdiFormatSaverStandIn::GetExtension()
{
    return KRString(kHdiExtension);
}

// Mode and both alpha values stay as the caller set them.
int32_t HdiFormatSaverStandIn::Begin(const char*, int32_t*, int32_t*, int32_t*, const char*)
{
    return 0;
}
