// Test support: every test process runs in a fresh temporary device root of its own, so tests
// run in parallel and never touch a user's data.
#pragma once

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define NV_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef NV_TEST_ADDRESS_SANITIZER
#define NV_TEST_ADDRESS_SANITIZER 0
#endif

namespace nvtest {

// True in a build with AddressSanitizer, whose allocator stands in for the C library's heap and
// whose checks make every stack frame larger: the few tests that measure either skip there.
constexpr bool kAddressSanitizer = NV_TEST_ADDRESS_SANITIZER != 0;

// The temporary device root of this test process (NIMBOVA_DEVICE points at it).
const std::string& DeviceRoot();

// Folder of the build tree (programs of the suite are built there).
std::string BuildDir();

// Copies a built program or library from the build tree into the device's file system at a
// device path such as "\program files\quelmor\nimbova\nvupdater.exe"; true on success.
bool InstallIntoDevice(const std::string& hostFile, const std::u16string& devicePath);

// Installs a copy of a host text file (a shipped template, say) into the device with every `from`
// replaced by `to` (its service's address by a loopback server's); false when the file cannot be
// read, holds no `from`, or the copy cannot be written.
bool InstallWithTextReplaced(const std::string& hostFile, const std::string& from, const std::string& to,
                             const std::u16string& devicePath);

// Runs a shell command with NIMBOVA_DEVICE set to this test's device; returns its exit status.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Child programs for cross-process tests. A test installs its own test program into the device
// (InstallSelf) and starts it with a command line that begins with "nvchild:NAME"; the test
// program then runs the child registered under NAME with the rest of the command line and exits
// with its result instead of running the tests.
typedef int (*ChildFunction)(const std::string& args);
bool RegisterChild(const char* name, ChildFunction fn);

// Installs the running test program into the device at the given device path (default
// "\program files\quelmor\nimbova\nvchild.exe") and returns that device path.
std::u16string InstallSelf(
    const std::u16string& devicePath = u"\\program files\\quelmor\\nimbova\\nvchild.exe");

// Registers a function the runner calls at the start of every test case, the first included,
// after it has emptied the device and its modules have forgotten it. For what a whole test file
// plays (the program it runs as): set once at load time, it would hold for the first case only.
// Meant for a namespace-scope initializer; always true.
bool SetUpEveryCase(void (*setUp)());

// Device settings (HKEY_LOCAL_MACHINE "Platform": screen size, orientation, power, ...) as a
// test sets them before the code under test reads them; a failure to write fails the test.
void SetDeviceDword(const char16_t* name, unsigned int value);
void SetDeviceText(const char16_t* name, const std::u16string& value);

// Memory a program held, as the system counts it from outside (resident pages, KiB), for the tests
// that bound what a program takes for its work: the most the running process pid has held so far
// (its high-water mark), and the most any ended child of this test process held (a child it has
// waited for, or a process such a child waited for). -1 when it cannot be read.
long long PeakResidentKiB(unsigned pid);
long long EndedChildrenPeakKiB();
// Forgets this test process's own high-water mark (after it made a large fixture): a program it
// starts then begins with this process's present memory as its peak, not the fixture's, since
// the system hands a started program the peak of the process it was started from.
void ForgetOwnPeak();

}  // namespace nvtest

// Defines a child program: NV_TEST_CHILD(name) { ... use args ...; return exitCode; }
#define NV_TEST_CHILD(name)                                 \
  static int nvtest_child_##name(const std::string& args);  \
  static const bool nvtest_child_reg_##name =               \
      ::nvtest::RegisterChild(#name, &nvtest_child_##name); \
  static int nvtest_child_##name([[maybe_unused]] const std::string& args)
