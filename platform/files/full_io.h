// Whole transfers on a host descriptor: the host may move fewer bytes than asked, or be
// interrupted, and the device's calls promise all of it or a failure.
#pragma once

#include <cstddef>

namespace nvfs {

// False on a failure (errno tells), with the count moved so far. ReadAll stops early only at
// the end of the file.
[[nodiscard]] bool ReadAll(int fd, void* buf, size_t n, size_t* got);
[[nodiscard]] bool WriteAll(int fd, const void* buf, size_t n, size_t* put);

}  // namespace nvfs
