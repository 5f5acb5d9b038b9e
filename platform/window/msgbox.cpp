// Message boxes answered by the device's answer script or the default button, and recorded.
#include "platform/window/msgbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/text/wtext.h"

namespace {

// A box type is turned into an ordered list of button ids, the default is picked from that list,
// and a line taken from the script replaces it when it names a button of the list. The outcome is
// then appended to the log and returned. Nothing is drawn, and the owner window is ignored. Calls
// share no state in memory, only the script and log files in the run directory, which other
// programs of the device use too.
struct ButtonName {
  int id;
  const char* name;
};

const ButtonName kButtonNames[] = {{IDOK, "IDOK"},         {IDCANCEL, "IDCANCEL"}, {IDABORT, "IDABORT"},
                                   {IDRETRY, "IDRETRY"},   {IDIGNORE, "IDIGNORE"}, {IDYES, "IDYES"},
                                   {IDNO, "IDNO"}};

const char* NameOf(int id) {
  for (const ButtonName& b : kButtonNames) {
    if (b.id == id) return b.name;
  }
  return "0";
}

// The order of each list matters: the default button is chosen by its index here. Type values 6 to
// 15 match no case, give false and leave the list untouched.
bool Buttons(UINT type, std::vector<int>* out) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: *out = {IDOK}; return true;
    case MB_OKCANCEL: *out = {IDOK, IDCANCEL}; return true;
    case MB_ABORTRETRYIGNORE: *out = {IDABORT, IDRETRY, IDIGNORE}; return true;
    case MB_YESNOCANCEL: *out = {IDYES, IDNO, IDCANCEL}; return true;
    case MB_YESNO: *out = {IDYES, IDNO}; return true;
    case MB_RETRYCANCEL: *out = {IDRETRY, IDCANCEL}; return true;
    default: return false;
  }
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// "IDYES", "yes" or "6"; 0 when the text names no button.
int ParseAnswer(const std::string& text) {
  std::string t;
  for (char c : text) t += (char)((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  for (const ButtonName& b : kButtonNames) {
    // Skipping two characters drops the "ID", so "YES" matches as well as "IDYES"; a name added to
    // the table must keep that prefix.
    if (t == b.name || t == std::string(b.name + 2)) return b.id;
  }
  char* end = nullptr;
  long v = strtol(t.c_str(), &end, 10);
  // The number must fill the whole text: "6" passes, "6x" and empty text do not. It must also be
  // in the table, so "9" gives 0.
  if (end != t.c_str() && *end == 0) {
    for (const ButtonName& b : kButtonNames) {
      if (b.id == v) return b.id;
    }
  }
  return 0;
}

// Takes the first non-empty line of the answer script under an exclusive lock, so that two
// programs never take the same answer. False when there is no script or no line left.
bool TakeScriptLine(std::string* line) {
  std::string path = nvdev::RunDir() + "/msgbox-script";
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool got = false;
  // The lock spans both the read and the rewrite. The file is rewritten in place because programs
  // waiting for the lock hold this same file open; a replacement file would escape their lock.
  if (flock(fd, LOCK_EX) == 0) {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, (size_t)n);
    size_t pos = 0;
    // Blank lines are skipped, and pos ends just past the line taken. With "\nIDYES\nNO\n" the
    // answer is IDYES, pos is 7 and "NO\n" remains.
    while (pos < all.size()) {
      size_t nl = all.find('\n', pos);
      size_t end = nl == std::string::npos ? all.size() : nl;
      std::string candidate = Trim(all.substr(pos, end - pos));
      pos = nl == std::string::npos ? all.size() : nl + 1;
      if (!candidate.empty()) {
        *line = candidate;
        got = true;
        break;
      }
    }
    if (got) {
      std::string rest = all.substr(pos);
      if (ftruncate(fd, 0) == 0 && !rest.empty()) {
        // Reading moved the file offset to the end, so the rest is written at an explicit offset
        // 0.
        ssize_t w = ::pwrite(fd, rest.data(), rest.size(), 0);
        (void)w;
      }
    }
    flock(fd, LOCK_UN);
  }
  ::close(fd);
  return got;
}

std::string Escape(const std::u16string& text) {
  std::string utf8 = nvtext::ToUtf8(text);
  std::string out;
  // Going byte by byte is sound in UTF-8: bytes of multi-byte characters are all 0x80 or above and
  // never equal these ASCII cases.
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

void Record(const std::u16string& caption, const std::u16string& text, UINT type, int answer,
            const std::string& by) {
  char typeText[16];
  snprintf(typeText, sizeof typeText, "0x%08X", type);
  std::string line = "caption=\"" + Escape(caption) + "\" text=\"" + Escape(text) + "\" type=" + typeText +
                     " answer=" + NameOf(answer) + " by=" + by + "\n";
  std::string path = nvdev::RunDir() + "/msgbox.log";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write in append mode puts the whole line at the end of the log. A failure here does not
  // change the answer.
  ssize_t w = ::write(fd, line.data(), line.size());
  (void)w;
  ::close(fd);
}

}  // namespace

int MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  std::vector<int> buttons;
  // An unknown type returns before the script is touched, so it uses up no line and logs nothing.
  if (!Buttons(uType, &buttons)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Type 0x124 gives index 1 in {IDYES, IDNO}, so IDNO; 0x304 gives index 3, beyond the list, so
  // the first button.
  size_t defIndex = (uType & MB_DEFMASK) >> 8;
  int answer = defIndex < buttons.size() ? buttons[defIndex] : buttons[0];
  std::string by = "default";
  std::string line;
  if (TakeScriptLine(&line)) {
    int scripted = ParseAnswer(line);
    bool offered = false;
    // Unreadable text parses to 0, which is no button's id and so is never offered.
    for (int b : buttons) offered = offered || b == scripted;
    if (offered) {
      answer = scripted;
      by = "script";
    } else {
      by = "default script=" + line;
    }
  }
  std::u16string text = lpText ? std::u16string(lpText) : std::u16string();
  std::u16string caption = lpCaption ? std::u16string(lpCaption) : std::u16string(u"Error");
  Record(caption, text, uType, answer, by);
  return answer;
}
