// nvdevice reg export: prints a key and its sub-keys in the .reg form that import reads.
//
// The tree is walked with a stack of its own rather than by recursion, with one path text that
// grows and shrinks as the walk goes down and up: a key tree as deep as programs of the device
// may make must neither overflow the stack nor hold a copy of the path at every level. Keys
// deeper than import accepts are left out with a message, since no import could give them back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/regfile.h"

namespace nvdevice {

namespace {

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The key's section: its header and one line per value. False after an error (reported).
bool WriteSection(HKEY h, const std::string& path, bool isRoot) {
  bool ok = true;
  std::string section;
  for (DWORD i = 0;; ++i) {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG r;
    if (!EnumValue(h, i, &name, &type, &data, &r)) {
      if (r == ERROR_NO_MORE_ITEMS) break;
      Fail(path + ": " + Win32Error(r));
      return false;
    }
    std::string line;
    if (!nvreg::FormatValue(name, type, data, &line)) {
      Fail("a value of " + path + " has a name that cannot be written; left out");
      ok = false;
      continue;
    }
    section += line + "\n";
  }
  // A root appears only with values of its own; every other key appears even when empty, so
  // that an import makes it again.
  if (!isRoot || !section.empty()) Write("[" + path + "]\n" + section + "\n");
  return ok;
}

// The names of a key's sub-keys in creation order.
bool SubKeys(HKEY h, const std::string& path, std::vector<std::u16string>* subs) {
  DWORD maxSub = 0;
  LONG r = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
  for (DWORD i = 0; r == ERROR_SUCCESS; ++i) {
    std::vector<WCHAR> buf(maxSub + 1);
    DWORD cch = static_cast<DWORD>(buf.size());
    r = RegEnumKeyExW(h, i, buf.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) return true;
    if (r == ERROR_MORE_DATA) {
      // A longer sub-key made meanwhile: ask again.
      r = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr);
      --i;
      continue;
    }
    if (r == ERROR_SUCCESS) subs->emplace_back(buf.data(), cch);
  }
  Fail(path + ": " + Win32Error(r));
  return false;
}

struct Level {
  HKEY key;
  std::vector<std::u16string> subs;
  size_t next = 0;
  size_t pathLength = 0;  // of the shared path text, up to this key
  size_t depth = 0;       // levels below the root
};

// Writes the key and its sub-keys, depth first in creation order. False after an error.
bool ExportTree(HKEY top, std::string path, size_t depth, bool isRoot) {
  bool ok = WriteSection(top, path, isRoot);
  std::vector<Level> stack;
  stack.push_back({top, {}, 0, path.size(), depth});
  ok = SubKeys(top, path, &stack.back().subs) && ok;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.subs.size()) {
      if (stack.size() > 1) RegCloseKey(level.key);
      stack.pop_back();
      if (!stack.empty()) path.resize(stack.back().pathLength);
      continue;
    }
    const std::u16string& name = level.subs[level.next++];
    std::string name8;
    if (!nvtext::ToUtf8Strict(name, &name8) || name8.find(']') != std::string::npos ||
        nvreg::HasControl(name)) {
      Fail("a sub-key of " + path + " has a name that cannot be written; left out");
      ok = false;
      continue;
    }
    if (level.depth + 1 > nvreg::kMaxKeyDepth) {
      Fail("the sub-keys of " + path + " are deeper than " +
           std::to_string(nvreg::kMaxKeyDepth) + " levels; left out");
      level.next = level.subs.size();
      ok = false;
      continue;
    }
    HKEY sub = nullptr;
    LONG r = RegOpenKeyExW(level.key, name.c_str(), 0, KEY_READ, &sub);
    if (r == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
    if (r != ERROR_SUCCESS) {
      Fail(path + "\\" + name8 + ": " + Win32Error(r));
      ok = false;
      continue;
    }
    path += "\\" + name8;
    size_t depthBelow = level.depth + 1;
    ok = WriteSection(sub, path, false) && ok;
    stack.push_back({sub, {}, 0, path.size(), depthBelow});
    ok = SubKeys(sub, path, &stack.back().subs) && ok;
  }
  return ok;
}

size_t Depth(const std::u16string& subKey) {
  size_t depth = 0;
  bool inName = false;
  for (char16_t c : subKey) {
    if (c == u'\\') {
      inName = false;
    } else if (!inName) {
      inName = true;
      ++depth;
    }
  }
  return depth;
}

// The exit code once every line is out: an export cut short by a full disk would import as a
// smaller registry without a word.
int Finished(bool ok) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(std::string("the export could not be written whole: ") + std::strerror(errno));
  return ok ? 0 : 1;
}

}  // namespace

int RegExport(int argc, char** argv) {
  if (argc > 1) return Usage();
  if (argc == 0) {
    Write("REGEDIT4\n\n");
    bool ok = ExportTree(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", 0, true);
    ok = ExportTree(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", 0, true) && ok;
    return Finished(ok);
  }
  KeyArg key;
  if (!ParseKey(argv[0], &key)) return Fail("unknown key " + std::string(argv[0]));
  HKEY h = nullptr;
  LONG r = RegOpenKeyExW(key.root, key.sub.c_str(), 0, KEY_READ, &h);
  if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
  std::string sub8;
  nvtext::ToUtf8Strict(key.sub, &sub8);
  std::string path = key.rootName + (sub8.empty() ? "" : "\\" + sub8);
  Write("REGEDIT4\n\n");
  bool ok = ExportTree(h, path, Depth(key.sub), key.sub.empty());
  RegCloseKey(h);
  return Finished(ok);
}

}  // namespace nvdevice
