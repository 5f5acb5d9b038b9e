// Time stamps stored in the registry, such as the GPS fix's and the last download's. They sit
// above the registry helpers because reading one back is the calendar's work.
#pragma once

#include <string>

#include "platform/base/types.h"

class CSettingsFile;

// A stored time stamp: the text "%04d/%02d/%02d %02d:%02d:%02d", read as ParseDateTimeString
// reads it. The reader returns false, leaving the time as it was, when the value is missing or
// does not read.
[[nodiscard]] bool RegReadUserTimeStamp(CSettingsFile* source, LPCWSTR key, LPCWSTR name,
                                        SYSTEMTIME* time);
// The stored text of a time stamp, for a caller that writes it within a change of several values.
[[nodiscard]] std::u16string FormatUserTimeStamp(const SYSTEMTIME& time);
[[nodiscard]] bool RegWriteUserTimeStamp(CSettingsFile* source, LPCWSTR key, LPCWSTR name,
                                         const SYSTEMTIME& time);
