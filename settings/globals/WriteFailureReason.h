// A file the settings program writes (a settings export, a location file, the backup before an
// import) can fail for a reason the person can mend: the card is full or write-protected, or the
// folder is gone. Every message that tells of such a failure names the reason the same way.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

// Why a file could not be written (its system error code), as the end of a sentence.
[[nodiscard]] SharedString WriteFailureReason(DWORD error);
