// The host's programs the shell hands work to (xdg-open for ShellExecuteEx, notify-send for
// notification bubbles), found as the host's shell would find them. Internal to platform/.
#pragma once

#include <string>

namespace nvshell {

// The first executable file of that name in the folders of PATH (the usual folders when PATH
// is not set); empty folders, which would stand for the current folder, are skipped. "" when
// there is none.
[[nodiscard]] std::string FindHostProgram(const char* name);

}  // namespace nvshell
