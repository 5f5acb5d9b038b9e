// The download URL helpers the engine shares: the form of a URL the log may show.
#pragma once

#include <string>

#include "platform/base/types.h"

// The URL as the log may show it: a password before the host is masked.
std::u16string LoggableURL(LPCWSTR url);
