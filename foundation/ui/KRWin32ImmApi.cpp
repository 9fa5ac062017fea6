#include "foundation/ui/KRWin32ImmApi.h"

const KRWin32ImmApi kSystemImmApi = {ImmGetContext,        ImmReleaseContext,       ImmNotifyIME,
                                     ImmGetOpenStatus,     ImmSetOpenStatus,        ImmGetCompositionStringW,
                                     ImmSetCandidateWindow};

KRWin32ImmApi theImmApi = kSystemImmApi;
