// Benchmarks run in a temporary device of their own, like the tests, and can start copies of
// themselves as programs of that device.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/process_init.h"

namespace nvbench {

inline std::string& DeviceRootPath() {
  static std::string root;
  return root;
}

// Makes a fresh device root and points NIMBOVA_DEVICE at it; removed again at exit.
inline void MakeTemporaryDevice(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string buf = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvbench-XXXXXX";
  if (!mkdtemp(buf.data())) abort();
  DeviceRootPath() = buf;
  std::filesystem::create_directories(std::filesystem::path(buf) / "fs");
  setenv("NIMBOVA_DEVICE", buf.c_str(), 1);
  // Registered before the platform starts, so it runs last: the layer writes its own records
  // at exit too.
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(DeviceRootPath(), ec);
  });
  nvk::InitProcess(argc, argv);
}

// Copies the running benchmark program into the device as "\program files\bench\NAME" and
// returns that device path.
inline std::u16string InstallSelf(const char* name) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(DeviceRootPath()) / "fs" / "program files" / "bench";
  fs::create_directories(dir);
  fs::copy_file("/proc/self/exe", dir / name, fs::copy_options::overwrite_existing);
  fs::permissions(dir / name, fs::perms::owner_all);
  std::u16string path = u"\\program files\\bench\\";
  for (const char* p = name; *p; ++p) path.push_back((char16_t)*p);
  return path;
}

// A local peer: a python3 program (its arguments after "python3") that prints "PORT n" on its
// first line once it listens. Returns the port, or 0 when it did not start; *pid gets the
// process to hand to StopPeer.
inline int StartPeer(const char* const* args, pid_t* pid) {
  *pid = -1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv{const_cast<char*>("python3")};
  for (const char* const* a = args; *a; ++a) argv.push_back(const_cast<char*>(*a));
  argv.push_back(nullptr);
  int rc = posix_spawnp(pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    *pid = -1;
    return 0;
  }
  std::string line;
  char c;
  struct pollfd p = {out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0 && read(out[0], &c, 1) == 1)
    line += c;
  close(out[0]);
  if (line.rfind("PORT ", 0) != 0) return 0;
  return atoi(line.c_str() + 5);
}

inline void StopPeer(pid_t* pid) {
  if (*pid > 0) {
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

}  // namespace nvbench
