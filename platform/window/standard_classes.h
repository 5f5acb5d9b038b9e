// The standard control classes ("BUTTON", "EDIT", "LISTBOX", ...) are there before a program's
// first window is made, as the system's are, so that every program and every dialog template can
// name them. The controls area, a floor above, registers them; the layer's start-up
// (platform/startup) hands its registration to the windows area here. Internal to platform/.
#pragma once

namespace nvwin {

// Set once at start-up; CreateWindowExW runs it before it looks for a window's class. The
// registration must be cheap once it has run and may be run by several threads.
void SetStandardClassRegistration(void (*registerClasses)());

}  // namespace nvwin
