/*
 * Works out where the device's folders and files lie and creates them on demand. Each path starts
 * from DeviceRoot, which reads the environment anew on every call. A process-wide set under a
 * mutex remembers the roots found or made here, and MakeDeviceDirs consults it to refuse folders
 * under a root that was there once and is gone. RunDir, and through it AppendToRunFile, passes
 * that check, while MakeDirs does not look at the set.
 */
#include "platform/device/device.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace nvdev {

std::string DeviceRoot() {
  const char* env = getenv("NIMBOVA_DEVICE");
  if (env && *env) {
    // Trailing slashes go, so "/data/dev//" and "/data/dev" are one entry among the seen roots; a
    // lone "/" stays.
    std::string root(env);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }
  std::string base;
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  return base + "/nimbova/device";
}

namespace {

// Leaked on purpose: late writers run during the process's static destruction.
std::mutex& SeenLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::set<std::string>& SeenRoots() {
  static std::set<std::string>* roots = new std::set<std::string>;
  return *roots;
}

void NoteRootSeen(const std::string& root) {
  std::lock_guard<std::mutex> hold(SeenLock());
  SeenRoots().insert(root);
}

bool RootWasSeen(const std::string& root) {
  std::lock_guard<std::mutex> hold(SeenLock());
  return SeenRoots().count(root) != 0;
}

}  // namespace

std::string FsRoot() { return DeviceRoot() + "/fs"; }

std::string RunDir() {
  std::string root = DeviceRoot();
  std::string run = root + "/run";
  struct stat st;
  if (stat(run.c_str(), &st) != 0) {
    MakeDeviceDirs(run, 0700);
  } else {
    NoteRootSeen(root);
  }
  // The path comes back even when the folder was refused or could not be made; AppendToRunFile
  // then fails at its open.
  return run;
}

void NoteDeviceRootInUse() {
  std::string root = DeviceRoot();
  struct stat st;
  if (stat(root.c_str(), &st) == 0) NoteRootSeen(root);
}

bool MakeDeviceDirs(const std::string& path, unsigned mode) {
  std::string root = DeviceRoot();
  struct stat st;
  if (stat(root.c_str(), &st) == 0) {
    NoteRootSeen(root);
  } else if (RootWasSeen(root)) {
    return false;
  }
  bool made = MakeDirs(path, mode);
  if (made) NoteRootSeen(root);
  return made;
}

std::string RegistryPath() { return DeviceRoot() + "/registry.db"; }

bool AppendToRunFile(const std::string& name, const std::string& text) {
  std::string path = RunDir() + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  close(fd);
  return done == text.size();
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  // Parents come first: "/a/b" makes "/a" with 0755, and a slash at position 0 ends the recursion.
  if (slash != std::string::npos && slash > 0) {
    if (!MakeDirs(path.substr(0, slash), 0755)) return false;
  }
  // Another program may make the folder after the stat above, so EEXIST is no failure; the last
  // stat decides.
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  // The umask can clear bits of mkdir's mode; chmod sets them exactly.
  if (mode != 0755) chmod(path.c_str(), mode);
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace nvdev
