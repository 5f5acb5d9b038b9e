// Two programs that make the same name in different cases at the same moment: one of them makes
// it and the other finds it there, so a device name never has two entries.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"

namespace {

constexpr int kRounds = 200;

std::string BarrierPath() { return nvdev::DeviceRoot() + "/barrier"; }

// A barrier in a file that every program of the test maps, so the programs start each round's
// create together.
pthread_barrier_t* MapBarrier(bool create) {
  int fd = open(BarrierPath().c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return nullptr;
  if (create && ftruncate(fd, sizeof(pthread_barrier_t)) != 0) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return nullptr;
  auto* barrier = static_cast<pthread_barrier_t*>(p);
  if (create) {
    pthread_barrierattr_t attr;
    pthread_barrierattr_init(&attr);
    pthread_barrierattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(barrier, &attr, 2);
    pthread_barrierattr_destroy(&attr);
  }
  return barrier;
}

std::u16string NameOf(int round, bool upper) {
  std::string n = (upper ? "\\race\\ITEM" : "\\race\\item") + std::to_string(round) +
                  (upper ? ".TXT" : ".txt");
  return std::u16string(n.begin(), n.end());
}

// 0 when every create either made the name or found it made, else the failure seen.
int MakeNames(bool upper, bool folders) {
  pthread_barrier_t* barrier = MapBarrier(false);
  if (!barrier) return 90;
  for (int round = 0; round < kRounds; ++round) {
    pthread_barrier_wait(barrier);
    std::u16string name = NameOf(round, upper);
    if (folders) {
      if (!CreateDirectoryW(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return 91;
      }
      continue;
    }
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else if (GetLastError() != ERROR_FILE_EXISTS) {
      return 92;
    }
  }
  return 0;
}

HANDLE StartChild(const std::u16string& self, const std::string& args) {
  PROCESS_INFORMATION pi = {};
  std::u16string cmd = u"nvchild:newnames " + std::u16string(args.begin(), args.end());
  if (!CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi)) {
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

DWORD WaitExit(HANDLE process) {
  DWORD code = 999;
  if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process, &code);
  } else {
    TerminateProcess(process, 1);  // its partner failed and left it waiting at the barrier
  }
  CloseHandle(process);
  return code;
}

size_t HostEntryCount(const std::string& dir) {
  size_t n = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") ++n;
  }
  closedir(d);
  return n;
}

}  // namespace

NV_TEST_CHILD(newnames) { return MakeNames(args.find("upper") != std::string::npos,
                                           args.find("folders") != std::string::npos); }

class FilesNewNames : public ::testing::TestWithParam<const char*> {};

TEST_P(FilesNewNames, OneEntryPerNameWhenProgramsRace) {
  const std::string kind = GetParam();
  std::u16string self = nvtest::InstallSelf();
  ASSERT_FALSE(self.empty());
  ASSERT_TRUE(CreateDirectoryW(u"\\race", nullptr));
  ASSERT_NE(MapBarrier(true), nullptr);
  HANDLE lower = StartChild(self, "lower " + kind);
  HANDLE upper = StartChild(self, "upper " + kind);
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(WaitExit(lower), 0u);
  EXPECT_EQ(WaitExit(upper), 0u);
  EXPECT_EQ(HostEntryCount(nvtest::DeviceRoot() + "/fs/race"), static_cast<size_t>(kRounds));
}

INSTANTIATE_TEST_SUITE_P(FilesAndFolders, FilesNewNames, ::testing::Values("files", "folders"));
