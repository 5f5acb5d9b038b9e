// The cache is read again whole when the change count differs from the one read before the last
// reading: a writer counts after its change, so a change the last reading missed always shows as
// a different count at the next call. Without a shared count (a run folder that cannot be
// written) every call reads the files, as before. While nothing changes a call costs one poll,
// over the watches of the programs and the watch on the count's file together.
#include "platform/window/record_cache.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/window/bus.h"
#include "platform/window/record_generation.h"

namespace nvwin {

RecordCache& RecordCache::Instance() {
  static RecordCache* cache = new RecordCache;  // used by exit handlers: never destroyed
  return *cache;
}

std::vector<WindowRecord> RecordCache::Live() { return LiveAfterRefresh(true); }

bool RecordCache::Find(DWORD id, WindowRecord* rec) { return FindAfterRefresh(id, rec, true); }

std::vector<WindowRecord> RecordCache::LiveForDelivery() { return LiveAfterRefresh(false); }

bool RecordCache::FindForDelivery(DWORD id, WindowRecord* rec) {
  return FindAfterRefresh(id, rec, false);
}

std::vector<WindowRecord> RecordCache::LiveAfterRefresh(bool checkEnded) {
  std::lock_guard<std::mutex> lk(m_);
  RefreshLocked(checkEnded);
  return records_;
}

bool RecordCache::FindAfterRefresh(DWORD id, WindowRecord* rec, bool checkEnded) {
  if (id == 0) return false;
  std::lock_guard<std::mutex> lk(m_);
  RefreshLocked(checkEnded);
  return FindLocked(id, rec);
}

void RecordCache::ForgetEnded() {
  std::lock_guard<std::mutex> lk(m_);
  RefreshLocked(true);
}

bool RecordCache::FindLocked(DWORD id, WindowRecord* rec) const {
  for (const WindowRecord& r : records_) {
    if (r.id == id) {
      *rec = r;
      return true;
    }
  }
  return false;
}

void RecordCache::RefreshLocked(bool checkEnded) {
  std::string dir = WindowsPath();
  if (dir != dir_) {
    // Another device: nothing read before belongs to it.
    valid_ = false;
    records_.clear();
    watches_.clear();
    dir_ = dir;
  }
  RecordGeneration& generation = RecordGeneration::Instance();
  uint64_t count = 0;
  uint64_t mapping = 0;
  bool shared = generation.Read(&count, &mapping);
  std::vector<WindowRecord> ended;
  bool rescan = !shared || !valid_ || count != count_ || mapping != mapping_;
  if (!rescan && checkEnded && DropEndedLocked(&ended)) {
    // The device folder was removed (and perhaps made again): the count is taken anew.
    generation.Recheck();
    shared = generation.Read(&count, &mapping);
    rescan = true;
  }
  if (rescan) {
    unwatched_ = false;
    RescanLocked(&ended);
    valid_ = shared && !unwatched_;
    count_ = count;
    mapping_ = mapping;
  }
  if (!ended.empty()) RemoveEndedRecords(ended);
  // A program that ended found its records ended here, or removed them itself (which moved the
  // count): what this program kept open to reach it goes now.
  if (rescan || !ended.empty()) BusDropEndedLinks();
}

bool RecordCache::WatchLocked(const Owner& owner) {
  if (owner.first == SelfPid()) return owner.second == SelfStartTime();
  auto it = watches_.find(owner);
  if (it != watches_.end()) return true;  // whether it has ended is asked of all at once
  std::unique_ptr<ProcessWatch> watch = ProcessWatch::Open(owner.first, owner.second);
  if (watch) {
    watches_.emplace(owner, std::move(watch));
    return true;
  }
  if (!ProcessAlive(owner.first, owner.second)) return false;
  unwatched_ = true;  // no descriptor to spare: the files are read again at every call
  return true;
}

void RecordCache::RescanLocked(std::vector<WindowRecord>* ended) {
  std::vector<WindowRecord> all;
  ScanRecordFiles(dir_, &all);
  records_.clear();
  std::map<Owner, std::unique_ptr<ProcessWatch>> previous;
  previous.swap(watches_);
  for (WindowRecord& rec : all) {
    const Owner owner{rec.pid, rec.start};
    auto old = previous.find(owner);
    if (old != previous.end()) {
      watches_.emplace(owner, std::move(old->second));
      previous.erase(old);
    }
    (WatchLocked(owner) ? records_ : *ended).push_back(std::move(rec));
  }
  std::sort(records_.begin(), records_.end(),
            [](const WindowRecord& a, const WindowRecord& b) { return a.seq > b.seq; });
  (void)DropEndedLocked(ended);  // a change of the count's file stays to be seen at the next call
}

bool RecordCache::DropEndedLocked(std::vector<WindowRecord>* ended) {
  // The change count's file is looked at in the same call as the programs.
  const int changeFd = RecordGeneration::Instance().ChangeFd();
  if (watches_.empty() && changeFd < 0) return false;
  std::vector<pollfd> fds;
  fds.reserve(watches_.size() + 1);
  for (const auto& [owner, watch] : watches_) fds.push_back(pollfd{watch->fd(), POLLIN, 0});
  if (changeFd >= 0) fds.push_back(pollfd{changeFd, POLLIN, 0});
  int n;
  do {
    n = poll(fds.data(), fds.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  const bool changed = changeFd >= 0 && fds.back().revents != 0;
  size_t i = 0;
  for (auto it = watches_.begin(); it != watches_.end(); ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
      ++it;
      continue;
    }
    const Owner owner = it->first;
    it = watches_.erase(it);
    auto gone = std::stable_partition(records_.begin(), records_.end(), [&](const WindowRecord& r) {
      return !(r.pid == owner.first && r.start == owner.second);
    });
    std::move(gone, records_.end(), std::back_inserter(*ended));
    records_.erase(gone, records_.end());
  }
  return changed;
}

}  // namespace nvwin
