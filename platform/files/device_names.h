// Names of the device's entries as the host stores them (UTF-8) and as they compare on the
// device (without regard to case). Shared by path resolution and the folder listing, so both
// agree on which host name a device name means.
#pragma once

#include <string>

namespace nvfs {

// Names are exchanged with the host as UTF-8; a name that is not well-formed (a lone surrogate,
// or bytes made outside the device that are not UTF-8) is refused rather than altered.
[[nodiscard]] bool ToUtf8(const std::u16string& s, std::string* out);
[[nodiscard]] bool FromUtf8(const std::string& s, std::u16string* out);

// Code points folded for comparison without regard to case.
std::u32string Fold32(const std::u16string& s);

}  // namespace nvfs
