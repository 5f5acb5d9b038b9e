// nvdevice log: prints the device's debug logs as UTF-8 text. The suite writes them in UTF-16
// with a byte-order mark, as the handheld's programs do, which a Linux terminal cannot show;
// with --follow the tool keeps printing what the programs add, across the moves that keep a
// log short.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/regfile.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

namespace {

// The log of each program of the suite, in the folder the product key's DebugFolder names.
const char16_t* const kLogNames[] = {u"NV_upd.txt", u"NV_SL.txt", u"NV_setup.txt",
                                     u"NV_Today.txt"};
const unsigned kFollowPollMs = 250;

// The folder of the logs; false, with the reason in *failure, when the registry cannot be read
// (a registry that cannot say where the logs are is no device without logs).
bool LogFolder(std::u16string* result, std::string* failure) {
  std::u16string& folder = *result;
  folder = u"\\";
  HKEY h = nullptr;
  if (!OpenProductKey(&h, failure)) return false;
  if (!h) return true;
  DWORD type = 0;
  std::vector<BYTE> data;
  if (ReadValue(h, u"DebugFolder", &type, &data) == ERROR_SUCCESS && type == REG_SZ) {
    std::u16string text = nvreg::Utf16Units(data);
    text.resize(std::min(text.size(), text.find(u'\0')));
    if (!text.empty()) folder = text;
  }
  RegCloseKey(h);
  if (folder.back() != u'\\') folder.push_back(u'\\');
  return true;
}

// One log file, read from where the last read ended.
class LogReader {
 public:
  LogReader(std::string name, std::string host) : name_(std::move(name)), host_(std::move(host)) {}

  const std::string& name() const { return name_; }
  bool Exists() const {
    struct stat st;
    return stat(host_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  // The text added since the last call, as UTF-8; a log moved aside and begun anew is read
  // from its start.
  std::string ReadNew() {
    struct stat st;
    if (stat(host_.c_str(), &st) != 0) return std::string();
    if (st.st_ino != inode_ || static_cast<uint64_t>(st.st_size) < offset_) {
      inode_ = st.st_ino;
      offset_ = 0;
      pending_.clear();
    }
    std::ifstream in(host_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (offset_ == 0 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
      bytes.erase(0, 2);
      offset_ = 2;
    }
    offset_ += bytes.size();
    return Convert(pending_ + bytes);
  }

 private:
  // UTF-16LE to UTF-8; an odd byte or a first half of a pair at the end waits for the rest.
  std::string Convert(const std::string& bytes) {
    std::u16string text;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    pending_ = bytes.substr(i);
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
      char16_t high = text.back();
      text.pop_back();
      pending_.insert(0, std::string{static_cast<char>(high & 0xFF), static_cast<char>(high >> 8)});
    }
    std::string out;
    for (char c : nvtext::ToUtf8(text)) {
      // Line ends and tabs are the log's own; any other control character is shown, not obeyed.
      if (c == '\r') continue;
      if (c == '\n' || c == '\t') {
        out.push_back(c);
      } else {
        out += Printable(std::string(1, c));
      }
    }
    return out;
  }

  std::string name_;
  std::string host_;
  uint64_t offset_ = 0;
  ino_t inode_ = 0;
  std::string pending_;
};

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int Log(int argc, char** argv) {
  bool follow = false;
  std::vector<std::u16string> names;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--follow" || arg == "-f") {
      follow = true;
      continue;
    }
    std::u16string name;
    if (!names.empty() || arg.empty() || arg[0] == '-' || !nvtext::FromUtf8Strict(arg, &name)) {
      return Usage();
    }
    if (name.find(u'.') == std::u16string::npos) name += u".txt";
    names.push_back(name);
  }
  if (names.empty()) names.assign(std::begin(kLogNames), std::end(kLogNames));
  std::u16string folder;
  std::string failure;
  if (!LogFolder(&folder, &failure)) return Fail(failure);
  std::vector<LogReader> logs;
  for (const auto& n : names) logs.emplace_back(Narrow(n), nvfs::MapPath((folder + n).c_str()));

  size_t present = 0;
  for (const auto& log : logs) present += log.Exists() ? 1 : 0;
  if (present == 0 && !follow) {
    return Fail("no debug log in " + Narrow(folder) + " of the device; the suite writes one while " +
                "HKCU\\SOFTWARE\\Quelmor\\Nimbova's Debug (a DWORD) is 1");
  }
  const LogReader* last = nullptr;
  for (;;) {
    for (auto& log : logs) {
      std::string text = log.ReadNew();
      if (text.empty()) continue;
      // The file a part comes from, when more than one log is printed.
      if ((present > 1 || follow) && names.size() > 1 && last != &log) {
        Print("==> " + log.name() + " <==\n");
      }
      last = &log;
      Print(text);
    }
    if (!follow) return 0;
    usleep(kFollowPollMs * 1000);
  }
}

}  // namespace nvdevice
