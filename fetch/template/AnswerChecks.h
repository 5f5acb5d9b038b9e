// What a template run learns of a page before, or instead of, its script reading it: whether a
// JSON answer arrived whole (a cut answer must fail the download, not give half a forecast),
// and the service's own words in an error answer, for the log and the status report.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/types.h"

namespace nvsources {

// True for a text that begins (after white space) as a JSON object or array and ends before
// that object or array closes: the end of the answer was lost. Any other text is not judged.
[[nodiscard]] bool IsCutJsonAnswer(const WCHAR* text, size_t length);

// The reason an error answer gives: the text of its "reason" (or "error", "message") member when
// it is JSON, else its words without tags and runs of white space; at most 200 characters,
// control characters dropped. Empty for an empty answer.
std::u16string ServiceErrorText(const WCHAR* text, size_t length);

}  // namespace nvsources
