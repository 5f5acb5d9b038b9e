// Which map addresses the suite opens or fetches. A map's address may come from a settings or
// location file, the registry or the clipboard, and the browser or the updater would open
// whatever it names (a local file, a page of the device), so only web and file-transfer
// addresses are taken, wherever the address came from.
#pragma once

#include <string>

#include "platform/base/types.h"

// The text without its surrounding white space when it begins with "http://", "https://" or
// "ftp://" (in any case) and holds more than that; otherwise empty.
[[nodiscard]] std::u16string AcceptedMapAddress(LPCWSTR text);

// Whether the address may be opened or fetched; when not, a line naming the caller (who) says
// that it was refused.
[[nodiscard]] bool IsMapAddressAllowed(LPCWSTR address, LPCWSTR who);
