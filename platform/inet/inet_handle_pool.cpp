#include "platform/inet/inet_handle_pool.h"

#include "platform/base/device_reset.h"
#include "platform/inet/curl_library.h"

namespace nvinet {
namespace {

// Enough for the updater's download threads at their most, each with a connection of its own.
const size_t kIdleRoom = 16;

// A test's next case talks to servers of its own; connections to the last case's stay out of it.
void ForgetIdleConnections() { HandlePool::Instance().Clear(); }
const bool kForgetsIdleConnections = nvbase::AddDeviceReset(&ForgetIdleConnections);

}  // namespace

HandlePool& HandlePool::Instance() {
  // Never destroyed: requests may still give their handles back while the program ends.
  static HandlePool* pool = new HandlePool;
  return *pool;
}

CurlHandles HandlePool::Take(const std::string& origin) {
  {
    std::lock_guard<std::mutex> lk(lock_);
    for (size_t i = idle_.size(); i-- > 0;) {
      if (idle_[i].origin == origin) {
        CurlHandles found = idle_[i].handles;
        idle_.erase(idle_.begin() + (long)i);
        return found;
      }
    }
    // A pair kept for another origin stays for it while there is room for a new pair; a full
    // pool would close its oldest pair on the next return anyway, so that one is taken.
    if (idle_.size() >= kIdleRoom) {
      CurlHandles oldest = idle_.front().handles;
      idle_.erase(idle_.begin());
      return oldest;
    }
  }
  CurlHandles made;
  made.easy = Curl().easy_init();
  made.multi = Curl().multi_init();
  if (!made.easy || !made.multi) {
    Close(made);
    return CurlHandles();
  }
  // One transfer at a time: one connection kept, the newest, which the next request to the
  // same origin takes.
  Curl().multi_setopt(made.multi, CURLMOPT_MAXCONNECTS, 1L);
  return made;
}

void HandlePool::Give(CurlHandles handles, const std::string& origin) {
  if (!handles.easy || !handles.multi) {
    Close(handles);
    return;
  }
  CurlHandles surplus;
  {
    std::lock_guard<std::mutex> lk(lock_);
    idle_.push_back(Idle{handles, origin});
    if (idle_.size() > kIdleRoom) {
      surplus = idle_.front().handles;
      idle_.erase(idle_.begin());
    }
  }
  Close(surplus);
}

void HandlePool::Close(CurlHandles handles) {
  if (handles.easy) Curl().easy_cleanup(handles.easy);
  if (handles.multi) Curl().multi_cleanup(handles.multi);
}

void HandlePool::Clear() {
  std::vector<Idle> gone;
  {
    std::lock_guard<std::mutex> lk(lock_);
    gone.swap(idle_);
  }
  for (const Idle& i : gone) Close(i.handles);
}

}  // namespace nvinet
