// The timed starts of the connection stub in the device's notification database: the installer
// removes them before the stub's file is replaced or removed (the updater registers them again
// after an installation).
#pragma once

namespace nvsetup {

// Removes every timed start whose program (lower case) contains "nvcmstub.exe" or "nimbova event
// notify network". Starts that cannot be read are left alone.
void RemoveStubNotifications();

}  // namespace nvsetup
