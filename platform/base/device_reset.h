// Forgetting what a program keeps about its device. A program runs on one device for its life,
// and a few modules keep what they read of it (the screen's size, the abort flag of a download, a
// connection's priority) in the process. A test program runs case after case in one process, and
// its runner gives each case an empty device: it calls every function registered here first, so
// that no case sees what the case before it left in the process. The suite's programs never run
// them.
#pragma once

namespace nvbase {

// Registers a function that puts a module's per-device state back to what a new process has.
// Meant for a namespace-scope initializer beside the state:
//   const bool kForgets = nvbase::AddDeviceReset(&ForgetScreenSize);
// Always true.
bool AddDeviceReset(void (*forget)());

// Calls every registered function, in the order they were registered. For the test runner.
void RunDeviceResets();

// Forgets the registered functions for which `inside` is true: a library of code that is
// unloaded takes its functions with it.
void RemoveDeviceResets(bool (*inside)(void (*forget)(), const void* context), const void* context);

}  // namespace nvbase
