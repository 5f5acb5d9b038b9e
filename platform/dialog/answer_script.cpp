// The shared script of answers and the record of answers: files of the device's run/ folder,
// read and written under locks so that every program of the device can use them at once.
#include "platform/dialog/answer_script.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/device/device.h"
#include "platform/text/wtext.h"

namespace nvdlg {
namespace {

struct NamedId {
  int id;
  const char* name;
};

constexpr NamedId kButtonNames[] = {{1, "IDOK"},     {2, "IDCANCEL"}, {3, "IDABORT"}, {4, "IDRETRY"},
                                    {5, "IDIGNORE"}, {6, "IDYES"},    {7, "IDNO"}};

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::string Upper(const std::string& s) {
  std::string t;
  for (char c : s) t += (char)((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  return t;
}

// "dialog" followed by a blank or the end of the line.
bool IsDialogLine(const std::string& line, std::string* rest) {
  if (line.size() < 6 || Upper(line.substr(0, 6)) != "DIALOG") return false;
  if (line.size() > 6 && line[6] != ' ' && line[6] != '\t') return false;
  *rest = Trim(line.substr(6));
  return true;
}

std::string ReadAll(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, (size_t)n);
  return all;
}

// Finds the first line of the kind in the script's text; on success *begin and *end enclose
// that line with its line end, so that cutting them out keeps every other line as it was.
bool FindLine(const std::string& all, ScriptLineKind kind, std::string* taken, size_t* begin,
              size_t* end) {
  size_t pos = 0;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    size_t stop = nl == std::string::npos ? all.size() : nl + 1;
    std::string candidate = Trim(all.substr(pos, (nl == std::string::npos ? all.size() : nl) - pos));
    std::string rest;
    bool dialog = IsDialogLine(candidate, &rest);
    if (!candidate.empty() && dialog == (kind == ScriptLineKind::Dialog)) {
      *taken = dialog ? rest : candidate;
      *begin = pos;
      *end = stop;
      return true;
    }
    pos = stop;
  }
  return false;
}

}  // namespace

std::optional<std::string> AnswerScript::Take(ScriptLineKind kind) {
  std::string path = nvdev::RunDir() + "/msgbox-script";
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  if (flock(fd, LOCK_EX) == 0) {
    std::string all = ReadAll(fd);
    std::string taken;
    size_t begin = 0, end = 0;
    if (FindLine(all, kind, &taken, &begin, &end)) {
      result = taken;
      std::string rest = all.substr(0, begin) + all.substr(end);
      if (ftruncate(fd, 0) == 0 && !rest.empty()) {
        ssize_t w = ::pwrite(fd, rest.data(), rest.size(), 0);
        (void)w;
      }
    }
    flock(fd, LOCK_UN);
  }
  ::close(fd);
  return result;
}

void AnswerLog::Append(const std::string& line) { nvdev::AppendToRunFile("msgbox.log", line + "\n"); }

std::string AnswerLog::Quote(const std::u16string& text) {
  std::string out = "\"";
  for (char c : nvtext::ToUtf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

int ParseButtonName(const std::string& text) {
  std::string t = Upper(Trim(text));
  for (const NamedId& b : kButtonNames) {
    if (t == b.name || t == std::string(b.name + 2)) return b.id;
  }
  char* stop = nullptr;
  long v = strtol(t.c_str(), &stop, 10);
  if (stop != t.c_str() && *stop == 0) {
    for (const NamedId& b : kButtonNames) {
      if (b.id == v) return b.id;
    }
  }
  return 0;
}

std::string ButtonName(int id) {
  for (const NamedId& b : kButtonNames) {
    if (b.id == id) return b.name;
  }
  return std::to_string(id);
}

}  // namespace nvdlg
