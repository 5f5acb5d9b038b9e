// The run/procs records of the device's programs.
//
// run/procs/<pid> holds "<start>\n<program file>\n" while the program runs; both the program
// itself (at start-up) and the program that starts it (before CreateProcess returns) write it,
// so a program can be opened the moment it exists. run/procs/<pid>.exit holds
// "<start> <exit code>\n" once it has ended. Exit records outlive the process on purpose: a
// program that holds a handle to it learns the code from there after the parent has reaped it.
// Nobody can know when the last such reader has looked, so records are swept by age: a reader
// looks as soon as the end is reported, long before the sweep's age is reached.
#include "platform/kernel/process_record.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel_internal.h"

namespace nvk {
namespace {

// Records this old (in seconds) belong to processes no reader waits for any more.
const time_t kSweepAge = 10 * 60;

// Fields of /proc/<pid>/stat after the command name; index 0 is field 3 (the state).
bool StatFields(DWORD pid, std::vector<std::string>* fields) {
  std::string stat;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", &stat)) return false;
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  size_t at = close + 1;
  while (at < stat.size()) {
    while (at < stat.size() && (stat[at] == ' ' || stat[at] == '\n')) ++at;
    size_t end = at;
    while (end < stat.size() && stat[end] != ' ' && stat[end] != '\n') ++end;
    if (end > at) fields->push_back(stat.substr(at, end - at));
    at = end;
  }
  return fields->size() >= 20;
}

const size_t kStateField = 0;       // field 3
const size_t kStartField = 19;      // field 22
const size_t kExitCodeField = 49;   // field 52 (Linux 3.5 and later)

std::string RecordPath(DWORD pid, bool make) { return ProcessRecordsDir(make) + "/" + std::to_string(pid); }
std::string ExitRecordPath(DWORD pid, bool make) { return RecordPath(pid, make) + ".exit"; }

bool ReadRecord(DWORD pid, ProcessRecord* record) {
  std::string text;
  if (!ReadSmallFile(RecordPath(pid, false), &text)) return false;
  size_t nl = text.find('\n');
  if (nl == std::string::npos) return false;
  char* end = nullptr;
  record->start = strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  record->program = text.substr(nl + 1);
  while (!record->program.empty() && record->program.back() == '\n') record->program.pop_back();
  return !record->program.empty();
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!isdigit((unsigned char)c)) return false;
  }
  return true;
}

// Whether a file of the records folder is one to remove now.
bool Outlived(const std::string& name, time_t age) {
  if (age < kSweepAge) return false;
  if (AllDigits(name)) {
    ProcessRecord record;
    return !LiveProcessRecord((DWORD)strtoul(name.c_str(), nullptr, 10), &record);
  }
  return true;  // exit records and the leftovers of an interrupted write
}

}  // namespace

std::string ProcessRecordsDir(bool make) {
  if (!make) return nvdev::DeviceRoot() + "/run/procs";  // RunDir would make the folders
  std::string dir = nvdev::RunDir() + "/procs";
  nvdev::MakeDeviceDirs(dir, 0700);
  return dir;
}

bool StartTimeOf(DWORD pid, unsigned long long* start) {
  std::vector<std::string> f;
  if (!StatFields(pid, &f)) return false;
  *start = strtoull(f[kStartField].c_str(), nullptr, 10);
  return true;
}

bool UnreapedWaitStatus(DWORD pid, unsigned long long start, int* waitStatus) {
  std::vector<std::string> f;
  if (!StatFields(pid, &f) || f.size() <= kExitCodeField) return false;
  if (strtoull(f[kStartField].c_str(), nullptr, 10) != start || f[kStateField] != "Z") return false;
  *waitStatus = (int)strtol(f[kExitCodeField].c_str(), nullptr, 10);
  return true;
}

bool ProgramFileOf(DWORD pid, std::string* file) {
  char buf[PATH_MAX];
  std::string link = pid == 0 ? std::string("/proc/self/exe") : "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  file->assign(buf, (size_t)n);
  // The kernel marks a file replaced or removed since the start; the name is still the one the
  // program was started from.
  const std::string deleted = " (deleted)";
  struct stat st;
  if (file->size() > deleted.size() && file->compare(file->size() - deleted.size(), deleted.size(), deleted) == 0 &&
      lstat(file->c_str(), &st) != 0) {
    file->resize(file->size() - deleted.size());
  }
  return true;
}

void WriteProcessRecord(DWORD pid, const ProcessRecord& record) {
  WriteFileAtomically(RecordPath(pid, true), std::to_string(record.start) + "\n" + record.program + "\n");
}

bool LiveProcessRecord(DWORD pid, ProcessRecord* record) {
  unsigned long long start = 0;
  return ReadRecord(pid, record) && StartTimeOf(pid, &start) && start == record->start;
}

void RemoveProcessRecord(DWORD pid, unsigned long long start) {
  ProcessRecord record;
  if (ReadRecord(pid, &record) && record.start == start) unlink(RecordPath(pid, false).c_str());
}

void WriteExitRecord(DWORD pid, unsigned long long start, DWORD exitCode) {
  // A device whose folder is gone (a test's device removed before its last exit handlers run)
  // is not made again.
  struct stat st;
  if (stat(ProcessRecordsDir(false).c_str(), &st) != 0) return;
  WriteFileAtomically(ExitRecordPath(pid, false), std::to_string(start) + " " + std::to_string(exitCode) + "\n");
}

bool ReadExitRecord(DWORD pid, unsigned long long start, DWORD* exitCode) {
  std::string text;
  if (!ReadSmallFile(ExitRecordPath(pid, false), &text)) return false;
  unsigned long long recordedStart = 0;
  unsigned long recordedCode = 0;
  if (sscanf(text.c_str(), "%llu %lu", &recordedStart, &recordedCode) != 2) return false;
  if (recordedStart != start) return false;
  *exitCode = (DWORD)recordedCode;
  return true;
}

void SweepProcessRecords() {
  std::string dir = ProcessRecordsDir(false);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  time_t now = time(nullptr);
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (Outlived(name, now - st.st_mtime)) unlink(path.c_str());
  }
  closedir(d);
}

}  // namespace nvk
