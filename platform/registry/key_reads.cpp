// The scope is counted per thread: the registry's lock is held by the thread making the call, so
// the call sees its own thread's scopes.
#include "platform/registry/key_reads.h"

#include <atomic>

#include "platform/registry/cached_reads.h"

namespace nvreg {
namespace {

thread_local int t_keyByKeyDepth = 0;
std::atomic<uint64_t> g_keyValueLoads{0};

}  // namespace

void CountKeyValueLoads(uint64_t keys) {
  g_keyValueLoads.fetch_add(keys, std::memory_order_relaxed);
}

KeyByKeyReads::KeyByKeyReads() { ++t_keyByKeyDepth; }

KeyByKeyReads::~KeyByKeyReads() { --t_keyByKeyDepth; }

bool KeyByKeyReads::Active() { return t_keyByKeyDepth > 0; }

uint64_t KeyValueLoads() { return g_keyValueLoads.load(std::memory_order_relaxed); }

}  // namespace nvreg
