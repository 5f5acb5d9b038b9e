#include "platform/testing/testing.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/base/device_reset.h"
#include "platform/base/verify.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nvtest {
namespace {
std::string g_root;

std::string MakeTempRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvdev-XXXXXX";
  std::string buf = pattern;
  if (!mkdtemp(buf.data())) {
    perror("mkdtemp");
    abort();
  }
  return buf;
}

// Maps a device path ("\a\b.exe") to the host path under fs/, creating the folders and
// matching existing folder names without regard to case.
std::string HostPathFor(const std::u16string& devicePath) {
  namespace fs = std::filesystem;
  fs::path cur = fs::path(g_root) / "fs";
  std::string all = nvtext::ToUtf8(devicePath);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= all.size()) {
    size_t j = all.find('\\', i);
    if (j == std::string::npos) j = all.size();
    if (j > i) parts.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string found;
    std::error_code ec;
    if (fs::is_directory(cur, ec)) {
      for (auto& e : fs::directory_iterator(cur, ec)) {
        std::string n = e.path().filename().string();
        if (strcasecmp(n.c_str(), parts[k].c_str()) == 0) {
          found = n;
          break;
        }
      }
    }
    cur /= found.empty() ? parts[k] : found;
    if (k + 1 < parts.size()) fs::create_directories(cur, ec);
  }
  return cur.string();
}

// True when this binary runs from inside a device's file system, which only a copy made by
// InstallSelf or InstallIntoDevice does.
bool StartedAsDeviceProgram() {
  const char* device = getenv("NIMBOVA_DEVICE");
  if (!device || !*device) return false;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  std::filesystem::path fs =
      std::filesystem::weakly_canonical(std::filesystem::path(device) / "fs", ec);
  if (ec) return false;
  std::string selfText = self.string(), fsText = fs.string() + "/";
  return selfText.compare(0, fsText.size(), fsText) == 0;
}

// A thread of the test (a log writer, a download still ending) may write a file into a folder
// while it is being emptied, which leaves the folder standing; the folders are not made again
// once the root is gone, so a few more passes finish the job.
void RemoveDeviceRoot() {
  for (int pass = 0; pass < 50; ++pass) {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    if (!std::filesystem::exists(g_root, ec)) return;
    usleep(10000);
  }
  fprintf(stderr, "the test device %s could not be removed\n", g_root.c_str());
}

std::map<std::string, ChildFunction>& Children() {
  static std::map<std::string, ChildFunction> children;
  return children;
}
}  // namespace

const std::string& DeviceRoot() { return g_root; }

bool RegisterChild(const char* name, ChildFunction fn) {
  Children()[name] = fn;
  return true;
}

std::u16string InstallSelf(const std::u16string& devicePath) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return u"";
  self[n] = 0;
  if (!InstallIntoDevice(self, devicePath)) return u"";
  return devicePath;
}

std::string BuildDir() {
#ifdef NV_BUILD_DIR
  return NV_BUILD_DIR;
#else
  return ".";
#endif
}

bool InstallIntoDevice(const std::string& hostFile, const std::u16string& devicePath) {
  namespace fs = std::filesystem;
  std::string target = HostPathFor(devicePath);
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  fs::copy_file(hostFile, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::permissions(target, fs::status(hostFile).permissions(), ec);
  return !ec;
}

bool InstallWithTextReplaced(const std::string& hostFile, const std::string& from, const std::string& to,
                             const std::u16string& devicePath) {
  NV_VERIFY(!from.empty());
  std::ifstream in(hostFile, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.find(from);
  if (!in || at == std::string::npos) return false;
  for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  namespace fs = std::filesystem;
  const std::string target = HostPathFor(devicePath);
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

int RunCommand(const std::string& command, std::string* output) {
  std::string full = "NIMBOVA_DEVICE='" + g_root + "' " + command;
  FILE* p = popen(full.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
    if (output) output->append(buf, n);
  }
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

void SetDeviceValue(const char16_t* name, DWORD type, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(key, name, 0, type, data, size);
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS) ADD_FAILURE() << "cannot write the device setting: error " << rc;
}

}  // namespace

void SetDeviceDword(const char16_t* name, unsigned int value) {
  DWORD v = value;
  SetDeviceValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

void SetDeviceText(const char16_t* name, const std::u16string& value) {
  SetDeviceValue(name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

long long PeakResidentKiB(unsigned pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

void ForgetOwnPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

long long EndedChildrenPeakKiB() {
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1;
  return usage.ru_maxrss;
}

namespace {

// Deletes every key (with its sub-keys and values) and every value directly under the root.
void EmptyRegistryRoot(HKEY root) {
  for (;;) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(root, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (RegDeleteKeyW(root, name) != ERROR_SUCCESS) {
      ADD_FAILURE() << "the test device's registry cannot be emptied";
      return;
    }
  }
  for (;;) {
    WCHAR name[16384];
    DWORD length = 16384;
    if (RegEnumValueW(root, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (RegDeleteValueW(root, name) != ERROR_SUCCESS) {
      ADD_FAILURE() << "the test device's registry cannot be emptied";
      return;
    }
  }
}

// The files of run/ that the tests and the platform's scripted answers read and write; the
// process's own message bus, window records and named-event locks there stay.
const char* const kRunFiles[] = {"msgbox-script", "msgbox.log", "shell.log", "notifications.log",
                                 "sound.log"};

// The device root's own entries that the process keeps from test to test: the file system (emptied
// above), run/ (the message bus and named events) and the registry's store (emptied through the
// registry, which keeps its connection to it).
bool KeptBesideTheDevice(const std::string& name) {
  return name == "fs" || name == "run" || name.rfind("registry.", 0) == 0;
}

// Each test of a test program run whole starts on a device as empty as the one a test run alone
// gets: the registry and the file system of the tests before it are gone. The process keeps
// its device root, as its message bus and named events live there.
std::vector<void (*)()>& CaseSetUps() {
  static std::vector<void (*)()> setUps;
  return setUps;
}

class DeviceEmptier : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    if (started_++ > 0) EmptyDevice();
    for (void (*setUp)() : CaseSetUps()) setUp();
  }

 private:
  void EmptyDevice() {
    // A test may have moved the process to a device of its own or asked for a display.
    setenv("NIMBOVA_DEVICE", g_root.c_str(), 1);
    unsetenv("NIMBOVA_DISPLAY");
    // First the modules let go of the last case's device (the debug log's writer stops), so that
    // none of their threads writes its files again into the device being emptied.
    nvbase::RunDeviceResets();
    EmptyRegistryRoot(HKEY_CURRENT_USER);
    EmptyRegistryRoot(HKEY_LOCAL_MACHINE);
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(g_root) / "fs", ec)) {
      fs::remove_all(entry.path(), ec);
    }
    for (const char* name : kRunFiles) fs::remove(fs::path(g_root) / "run" / name, ec);
    // What a test wrote beside the device (a log, a screenshot, a folder outside fs/).
    for (const auto& entry : fs::directory_iterator(fs::path(g_root), ec)) {
      if (!KeptBesideTheDevice(entry.path().filename().string())) fs::remove_all(entry.path(), ec);
    }
    // Last, what the modules keep in the process about the device that is now empty.
    nvbase::RunDeviceResets();
  }

  int started_ = 0;
};

}  // namespace

bool SetUpEveryCase(void (*setUp)()) {
  NV_VERIFY(setUp != nullptr);
  CaseSetUps().push_back(setUp);
  return true;
}

}  // namespace nvtest

// One temporary device root per test process. gtest_discover_tests runs every test case as a
// process of its own, so every test gets a fresh device.
int main(int argc, char** argv) {
  // A child started by a cross-process test: its one command-line text is "nvchild:NAME ARGS".
  if (argc >= 2 && strncmp(argv[1], "nvchild:", 8) == 0) {
    nvk::InitProcess(argc, argv);
    const char* rest = argv[1] + 8;
    const char* space = strchr(rest, ' ');
    std::string name = space ? std::string(rest, space - rest) : std::string(rest);
    std::string args = space ? std::string(space + 1) : std::string();
    const char* env = getenv("NIMBOVA_DEVICE");
    nvtest::g_root = env ? env : "";
    auto it = nvtest::Children().find(name);
    if (it == nvtest::Children().end()) {
      fprintf(stderr, "no test child named %s\n", name.c_str());
      return 127;
    }
    return it->second(args);
  }
  // A test copies itself into a device to play one of the suite's programs; when the code under
  // test then starts that program on its own (not as a named child), running every test again in
  // a fresh device would start it again, and again: the copy only answers that it is no program.
  if (nvtest::StartedAsDeviceProgram()) {
    fprintf(stderr, "a test program was started as a program of the device (%s): nothing to do\n",
            argc >= 2 ? argv[1] : "");
    return 126;
  }
  nvtest::g_root = nvtest::MakeTempRoot();
  setenv("NIMBOVA_DEVICE", nvtest::g_root.c_str(), 1);
  // A test shows no window on the desktop of the person running it; a test of the host window
  // asks for one itself, on an X server of its own.
  unsetenv("NIMBOVA_DISPLAY");
  nvk::InitProcess(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new nvtest::DeviceEmptier);
  int rc = RUN_ALL_TESTS();
  if (!getenv("NV_KEEP_DEVICE")) {
    nvtest::RemoveDeviceRoot();
  } else {
    fprintf(stderr, "device kept at %s\n", nvtest::g_root.c_str());
  }
  return rc;
}
