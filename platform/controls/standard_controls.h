// Registration of the standard control classes, once per program, before its first window is
// made, so that every program and every dialog template can name them.
#pragma once

namespace nvctl {

void RegisterStandardControls();

}  // namespace nvctl
