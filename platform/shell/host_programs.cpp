// Finding a host program on PATH.
#include "platform/shell/host_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace nvshell {

std::string FindHostProgram(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t i = 0;
  // Each pass moves i one past the colon. For "/a:/b" (size 5) i goes 0, 3, 6, and 6 ends the
  // loop.
  while (i <= dirs.size()) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    std::string dir = dirs.substr(i, j - i);
    i = j + 1;
    if (dir.empty()) continue;  // no current folder on the device
    std::string candidate = dir + "/" + name;
    struct stat st;
    // The regular-file test is needed because a folder can pass the X_OK check too.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

}  // namespace nvshell
