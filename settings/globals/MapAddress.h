// Which image addresses the settings program takes from outside the page a person types into:
// the clipboard and map files may carry any text, and the updater would fetch whatever address
// a map holds, so only web and file-transfer addresses are accepted from them.
#pragma once

#include <string>

#include "platform/base/types.h"

// The text without its surrounding white space when it begins with "http://", "https://" or
// "ftp://" (in any case) and holds more than that; otherwise empty.
[[nodiscard]] std::u16string AcceptedMapAddress(LPCWSTR text);
