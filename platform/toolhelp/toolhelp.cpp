// ToolHelp snapshots from /proc, limited to the programs of this device.
//
// Every program that starts through the layer has a record in the device's run/procs folder
// (process_record.h); a record counts only while that very process still runs, so a reused
// process id never lists a stranger. The record, not the program file, names the program: a
// program whose file was replaced while it runs is still listed under its name.
#include "platform/toolhelp/toolhelp.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kobject.h"
#include "platform/kernel/process_record.h"
#include "platform/text/wtext.h"

namespace {

// Both the process entries and the heap entries carry this id, so a caller can pass the id from
// either one to Heap32First and match the blocks.
const DWORD kDefaultHeapId = 1;

struct ProcessInfo {
  DWORD pid = 0;
  DWORD ppid = 0;
  std::u16string exeName;
  std::vector<DWORD> threads;
};

// Heap32Next finds a block by pid and heapId together; size is in bytes, already clamped to 32
// bits.
struct HeapBlock {
  DWORD pid, heapId, size, flags;
};

// CreateToolhelp32Snapshot fills the lists before a handle to the object exists, and nothing
// changes them afterwards; the First and Next calls only move the cursors. A walk therefore sees
// the state at creation, even if a listed process has ended since. Each call holds its own
// reference while it works.
class Snapshot : public nvk::KObject {
 public:
  std::vector<ProcessInfo> processes;  // with TH32CS_SNAPPROCESS
  std::vector<THREADENTRY32> threads;  // with TH32CS_SNAPTHREAD
  std::vector<HEAPLIST32> heapLists;   // with TH32CS_SNAPHEAPLIST
  std::vector<HeapBlock> heapBlocks;

  // Guards the cursors below, so two threads stepping through one handle never use a cursor at the
  // same time.
  std::mutex lock;
  size_t nextProcess = 0, nextThread = 0, nextHeapList = 0;
  // Set by Heap32First. Until then both are 0, which matches no block, so Heap32Next on a fresh
  // snapshot reports the end.
  DWORD walkPid = 0, walkHeap = 0;
  size_t nextBlock = 0;
};

bool ReadFileText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  // Files in /proc report a size of 0, so the text is read until the stream ends instead of by
  // size.
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// Fields of /proc/<pid>/stat after the command name; index 0 is field 3 (the state).
bool StatFields(DWORD pid, std::vector<std::string>* fields) {
  std::string stat;
  if (!ReadFileText("/proc/" + std::to_string(pid) + "/stat", &stat)) return false;
  // The command name may itself contain blanks and parentheses, so the last one ends it: "42 (a)
  // b) S 7 ..." gives "S" at index 0 and "7" at index 1.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream ss(stat.substr(close + 1));
  std::string f;
  while (ss >> f) fields->push_back(f);
  // Fields are appended, so the caller passes an empty vector. A short line fails here, which lets
  // Describe index the result without a check of its own.
  return fields->size() >= 20;
}

// Returns the thread ids in ascending order, or an empty list when the process has already gone.
std::vector<DWORD> Tasks(DWORD pid) {
  std::vector<DWORD> tids;
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!d) return tids;
  while (struct dirent* e = readdir(d)) {
    char* end = nullptr;
    unsigned long v = strtoul(e->d_name, &end, 10);
    // Accepts only names that are digits to the end, which leaves out "." and "..".
    if (end != e->d_name && *end == 0) tids.push_back((DWORD)v);
  }
  closedir(d);
  std::sort(tids.begin(), tids.end());
  return tids;
}

// False means the process could not be read, for instance because it ended after it was found;
// DeviceProcesses then leaves it out.
bool Describe(DWORD pid, const std::string& exe, ProcessInfo* info) {
  std::vector<std::string> f;
  if (!StatFields(pid, &f)) return false;
  info->pid = pid;
  info->ppid = (DWORD)strtoul(f[1].c_str(), nullptr, 10);  // field 4
  size_t slash = exe.rfind('/');
  info->exeName = nvtext::FromUtf8(slash == std::string::npos ? exe : exe.substr(slash + 1));
  info->threads = Tasks(pid);
  return true;
}

// The running programs of this device, and the calling process, in process-id order.
std::vector<ProcessInfo> DeviceProcesses() {
  std::vector<ProcessInfo> list;
  DWORD self = (DWORD)getpid();
  std::string selfExe;
  // Without a known program file the calling process is still listed, with an empty name.
  if (!nvk::ProgramFileOf(0, &selfExe)) selfExe.clear();
  ProcessInfo me;
  if (Describe(self, selfExe, &me)) list.push_back(me);

  DIR* d = opendir(nvk::ProcessRecordsDir(false).c_str());
  if (d) {
    while (struct dirent* e = readdir(d)) {
      char* end = nullptr;
      unsigned long v = strtoul(e->d_name, &end, 10);
      // The calling process was added above, so its own record is skipped or it would appear
      // twice. Names that are not wholly a number are passed over.
      if (end == e->d_name || *end != 0 || v == 0 || v == self) continue;
      nvk::ProcessRecord record;
      ProcessInfo info;
      // The order matters: LiveProcessRecord fills the record whose program name Describe then
      // reads.
      if (nvk::LiveProcessRecord((DWORD)v, &record) && Describe((DWORD)v, record.program, &info)) list.push_back(info);
    }
    closedir(d);
  }
  // readdir promises no order, and the calling process was put in first.
  std::sort(list.begin(), list.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return list;
}

// /proc/<pid>/status value in kB, as bytes clamped to 32 bits.
DWORD StatusBytes(const std::string& status, const char* name) {
  // The leading newline ties the match to the start of a line, so a name inside another line is
  // not taken. A missing key counts as 0 bytes.
  std::string key = std::string("\n") + name + ":";
  size_t at = status.find(key);
  if (at == std::string::npos) return 0;
  unsigned long long kb = strtoull(status.c_str() + at + key.size(), nullptr, 10);
  unsigned long long bytes = kb * 1024ull;
  // 4194303 kB is 4294966272 bytes and fits; 4194304 kB would be 4294967296, one too many, and
  // becomes 4294967295.
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)bytes;
}

// A non-null result carries a reference that the caller must give back with Release.
Snapshot* RefSnapshot(HANDLE h) { return nvk::RefHandleAs<Snapshot>(h); }

// Callers check this before they take a snapshot reference, so a failure leaves nothing to
// release. A larger dwSize passes and is kept as given.
template <class T>
bool SizeOk(const T* p) {
  if (!p || p->dwSize < sizeof(T)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

void FillProcess(const ProcessInfo& p, LPPROCESSENTRY32 e) {
  DWORD size = e->dwSize;
  memset(e, 0, sizeof *e);
  e->dwSize = size;
  e->th32ProcessID = p.pid;
  e->th32DefaultHeapID = kDefaultHeapId;
  e->cntThreads = (DWORD)p.threads.size();
  e->th32ParentProcessID = p.ppid;
  e->pcPriClassBase = THREAD_PRIORITY_NORMAL;
  // One unit is left over, so the zero from memset ends even a name that had to be cut.
  size_t n = std::min(p.exeName.size(), (size_t)MAX_PATH - 1);
  memcpy(e->szExeFile, p.exeName.data(), n * sizeof(TCHAR));
}

// Copies a snapshot's entry, keeping the size the caller gave.
template <class E>
void CopyEntry(const E& from, E* e) {
  DWORD size = e->dwSize;
  *e = from;
  e->dwSize = size;
}

// Steps through one of a snapshot's lists; `fill` writes an item into the caller's entry.
template <class E, class Item, class Fill>
BOOL NextEntry(HANDLE h, E* e, bool first, std::vector<Item> Snapshot::*items, size_t Snapshot::*next,
               Fill fill) {
  if (!SizeOk(e)) return FALSE;
  Snapshot* s = RefSnapshot(h);
  if (!s) return FALSE;
  BOOL ok = FALSE;
  {
    std::lock_guard<std::mutex> lk(s->lock);
    if (first) s->*next = 0;
    if (s->*next < (s->*items).size()) {
      // The cursor stops at the list's size, so further calls keep failing until a First call
      // resets it.
      fill((s->*items)[(s->*next)++], e);
      ok = TRUE;
    }
  }
  // Released outside the locked block: if the handle was closed meanwhile, this may be the last
  // reference, and the mutex must not be destroyed while held.
  s->Release();
  if (!ok) SetLastError(ERROR_NO_MORE_FILES);
  return ok;
}

BOOL NextProcess(HANDLE h, LPPROCESSENTRY32 e, bool first) {
  return NextEntry(h, e, first, &Snapshot::processes, &Snapshot::nextProcess, FillProcess);
}

BOOL NextThread(HANDLE h, LPTHREADENTRY32 e, bool first) {
  return NextEntry(h, e, first, &Snapshot::threads, &Snapshot::nextThread, CopyEntry<THREADENTRY32>);
}

BOOL NextHeapList(HANDLE h, LPHEAPLIST32 e, bool first) {
  return NextEntry(h, e, first, &Snapshot::heapLists, &Snapshot::nextHeapList, CopyEntry<HEAPLIST32>);
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
  auto* snap = new Snapshot;
  std::vector<ProcessInfo> procs;
  // Collected once, so the process and thread lists agree with each other; a heap list needs it
  // too, to check the requested process.
  if (dwFlags & (TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | TH32CS_SNAPHEAPLIST)) procs = DeviceProcesses();
  if (dwFlags & TH32CS_SNAPPROCESS) snap->processes = procs;
  if (dwFlags & TH32CS_SNAPTHREAD) {
    for (const ProcessInfo& p : procs) {
      for (DWORD tid : p.threads) {
        THREADENTRY32 t = {};
        t.dwSize = sizeof t;
        t.th32ThreadID = tid;
        t.th32OwnerProcessID = p.pid;
        t.th32CurrentProcessID = p.pid;
        t.tpBasePri = THREAD_PRIORITY_NORMAL;
        snap->threads.push_back(t);
      }
    }
  }
  if ((dwFlags & TH32CS_SNAPHEAPLIST) && !(dwFlags & TH32CS_SNAPNOHEAPS)) {
    DWORD pid = th32ProcessID ? th32ProcessID : (DWORD)getpid();
    auto it = std::find_if(procs.begin(), procs.end(), [pid](const ProcessInfo& p) { return p.pid == pid; });
    std::string status;
    // A process that ended after the list was collected has no status file left and fails like an
    // unknown one.
    if (it == procs.end() || !ReadFileText("/proc/" + std::to_string(pid) + "/status", &status)) {
      snap->Release();
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    HEAPLIST32 hl = {};
    hl.dwSize = sizeof hl;
    hl.th32ProcessID = pid;
    hl.th32HeapID = kDefaultHeapId;
    hl.dwFlags = HF32_DEFAULT;
    snap->heapLists.push_back(hl);
    DWORD used = StatusBytes(status, "RssAnon");
    DWORD data = StatusBytes(status, "VmData");
    snap->heapBlocks.push_back({pid, kDefaultHeapId, used, LF32_FIXED});
    // With RssAnon at 3000 kB and VmData at 10000 kB, the first block is 3072000 bytes and this
    // one 7168000. When data is not larger than used the size is 0, as the unsigned subtraction
    // would wrap.
    snap->heapBlocks.push_back({pid, kDefaultHeapId, data > used ? data - used : 0, LF32_BIGBLOCK});
  }
  HANDLE h = nvk::NewHandle(snap);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot) {
  // Taken only to check that the handle names a snapshot; the reference goes back before the
  // handle itself is closed.
  Snapshot* s = RefSnapshot(hSnapshot);
  if (!s) return FALSE;
  s->Release();
  return nvk::CloseKernelHandle(hSnapshot) ? TRUE : FALSE;
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return NextProcess(hSnapshot, lppe, true); }
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return NextProcess(hSnapshot, lppe, false); }
BOOL Thread32First(HANDLE hSnapshot, LPTHREADENTRY32 lpte) { return NextThread(hSnapshot, lpte, true); }
BOOL Thread32Next(HANDLE hSnapshot, LPTHREADENTRY32 lpte) { return NextThread(hSnapshot, lpte, false); }
BOOL Heap32ListFirst(HANDLE hSnapshot, LPHEAPLIST32 lphl) { return NextHeapList(hSnapshot, lphl, true); }
BOOL Heap32ListNext(HANDLE hSnapshot, LPHEAPLIST32 lphl) { return NextHeapList(hSnapshot, lphl, false); }

// Stores which heap to walk and rewinds, then lets Heap32Next find the first block. The choice
// lives in the snapshot, so a new First call on the same handle replaces a walk in progress.
BOOL Heap32First(HANDLE hSnapshot, LPHEAPENTRY32 lphe, DWORD th32ProcessID, DWORD th32HeapID) {
  if (!SizeOk(lphe)) return FALSE;
  Snapshot* s = RefSnapshot(hSnapshot);
  if (!s) return FALSE;
  {
    std::lock_guard<std::mutex> lk(s->lock);
    s->walkPid = th32ProcessID ? th32ProcessID : (DWORD)getpid();
    s->walkHeap = th32HeapID;
    s->nextBlock = 0;
  }
  s->Release();
  // Called after the lock is dropped, because Heap32Next takes the same non-recursive mutex.
  return Heap32Next(hSnapshot, lphe);
}

BOOL Heap32Next(HANDLE hSnapshot, LPHEAPENTRY32 lphe) {
  if (!SizeOk(lphe)) return FALSE;
  Snapshot* s = RefSnapshot(hSnapshot);
  if (!s) return FALSE;
  BOOL ok = FALSE;
  {
    std::lock_guard<std::mutex> lk(s->lock);
    while (s->nextBlock < s->heapBlocks.size()) {
      // The cursor moves before the test, so skipped blocks are not looked at again.
      const HeapBlock& b = s->heapBlocks[s->nextBlock++];
      if (b.pid != s->walkPid || b.heapId != s->walkHeap) continue;
      DWORD size = lphe->dwSize;
      // Fields not set below, such as the address and the lock count, read as 0.
      memset(lphe, 0, sizeof *lphe);
      lphe->dwSize = size;
      lphe->dwBlockSize = b.size;
      lphe->dwFlags = b.flags;
      lphe->th32ProcessID = b.pid;
      lphe->th32HeapID = b.heapId;
      ok = TRUE;
      break;
    }
  }
  s->Release();
  if (!ok) SetLastError(ERROR_NO_MORE_FILES);
  return ok;
}
