#include "fetch/template/TemplateProgramCache.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/signalling/Verify.h"
#include "platform/base/device_reset.h"
#include "platform/files/files.h"

namespace {

// A program keeps a handful of scripts; a bound keeps a test program that writes hundreds of
// them from holding them all.
const size_t kMostKept = 32;

struct CKeptProgram {
  std::string bytes;
  std::shared_ptr<CTemplateProgram> program;
};

std::mutex g_Lock;
std::unordered_map<std::u16string, CKeptProgram>& Kept() {
  static std::unordered_map<std::u16string, CKeptProgram> kept;
  return kept;
}

const bool kForgetsPrograms = nvbase::AddDeviceReset(&CTemplateProgramCache::Forget);

}  // namespace

bool CTemplateProgramCache::ReadScript(LPCWSTR path, std::string* bytes) {
  NV_VERIFY(path && bytes);
  std::FILE* file = _wfopen(path, u"rb");
  if (!file) return false;
  bytes->clear();
  char block[16384];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes->append(block, n);
  bool whole = !std::ferror(file);
  std::fclose(file);
  return whole;
}

std::shared_ptr<CTemplateProgram> CTemplateProgramCache::Find(const std::u16string& path,
                                                              const std::string& bytes) {
  std::lock_guard<std::mutex> hold(g_Lock);
  auto found = Kept().find(path);
  if (found == Kept().end() || found->second.bytes != bytes) return nullptr;
  return found->second.program;
}

void CTemplateProgramCache::Keep(const std::u16string& path, std::string bytes,
                                 std::shared_ptr<CTemplateProgram> program) {
  NV_VERIFY(program != nullptr);
  std::lock_guard<std::mutex> hold(g_Lock);
  auto& kept = Kept();
  if (kept.size() >= kMostKept && kept.find(path) == kept.end()) kept.erase(kept.begin());
  kept[path] = CKeptProgram{std::move(bytes), std::move(program)};
}

void CTemplateProgramCache::Forget() {
  std::lock_guard<std::mutex> hold(g_Lock);
  Kept().clear();
}
