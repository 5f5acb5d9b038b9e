// Shell notification bubbles kept in the device's registry store, and the system sounds, each
// change told in a log of the device's run/ folder (a headless device has no other way to show
// them); a device shown on the host's desktop also hands its bubbles to the host's notifications.
#include "platform/shell/notification.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/host_programs.h"
#include "platform/text/wtext.h"

// Keeps each bubble as a registry key named by class and id, so the store and not memory holds the
// state between calls. Adding and updating write the store first, then the log, then the host's
// notification, so a change that could not be stored is not announced. Removing deletes the key
// and logs it, while the reading calls open the key and leave no trace. MessageBeep stands apart
// and just appends a line to its own log.
extern char** environ;

namespace {

const char16_t kBubblesKey[] = u"Platform\\ShellNotifications";

// The braced form takes 38 characters and a terminator, which fits the 40 bytes. Fixed widths with
// leading zeros give a class the same key name each time.
std::u16string ClassText(const CLSID& id) {
  char text[40];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1,
           id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4],
           id.Data4[5], id.Data4[6], id.Data4[7]);
  return nvtext::FromUtf8(text);
}

// Class and id are separate levels, with the id in decimal, so the bubbles of one class sit side
// by side under its key. CountNotifications relies on these two levels.
std::u16string KeyOf(const CLSID& clsid, DWORD id) {
  return std::u16string(kBubblesKey) + u"\\" + ClassText(clsid) + u"\\" +
         nvtext::FromUtf8(std::to_string(id));
}

// Line ends and tabs inside a text would break the log's one-line form.
std::string Field(const std::u16string& text) {
  std::string out;
  for (char c : nvtext::ToUtf8(text)) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// Writes six fields parted by tabs: time in UTC, action, class, id, title and HTML. The texts go
// through Field first so that they cannot add a column or a line.
void Record(const char* what, const CLSID& clsid, DWORD id, const std::u16string& title,
            const std::u16string& html) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  char stamp[40];
  snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  nvdev::AppendToRunFile("notifications.log",
                         std::string(stamp) + "\t" + what + "\t" + Field(ClassText(clsid)) + "\t" +
                             std::to_string(id) + "\t" + Field(title) + "\t" + Field(html) + "\n");
}

// The plain text of a bubble's HTML for the host's notification: line breaks kept, tags left
// out, the escapes of the five marked characters undone.
std::string PlainText(const std::u16string& html) {
  std::u16string out;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html.compare(i, 5, u"<br/>") == 0 || html.compare(i, 4, u"<br>") == 0) {
      out += u'\n';
      // This leaves i on the closing bracket, and the loop's own step moves past it.
      i = html.find(u'>', i);
      continue;
    }
    if (html[i] == u'<') {
      const size_t end = html.find(u'>', i);
      // A tag that is never closed ends the text here, and the rest is dropped.
      if (end == std::u16string::npos) break;
      i = end;
      continue;
    }
    static const struct {
      const char16_t* escape;
      char16_t c;
    } kEscapes[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}};
    bool unescaped = false;
    for (const auto& e : kEscapes) {
      const size_t length = std::char_traits<char16_t>::length(e.escape);
      if (html.compare(i, length, e.escape) == 0) {
        out += e.c;
        // The output is not read again, so an escape is undone once: "&amp;lt;" gives "&lt;" and
        // not a bracket. The loop's own step accounts for the last character of the escape.
        i += length - 1;
        unescaped = true;
        break;
      }
    }
    if (!unescaped) out += html[i];
  }
  return nvtext::ToUtf8(out);
}

// A device shown on the host's desktop (NIMBOVA_DISPLAY=sdl) also shows its bubbles as the
// host's own notifications, through notify-send when the host has it. The texts go as separate
// arguments after "--", so no text can act as an option or a command.
void ShowOnHost(const std::u16string& title, const std::u16string& html) {
  const char* display = getenv("NIMBOVA_DISPLAY");
  if (!display || strcmp(display, "sdl") != 0) return;
  const std::string program = nvshell::FindHostProgram("notify-send");
  if (program.empty()) return;
  const std::string heading = nvtext::ToUtf8(title);
  const std::string body = PlainText(html);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  // The child gets /dev/null for its three standard streams, so it neither reads the device's
  // input nor mixes its messages into the output.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // The pointers lead into heading and body, which must live until posix_spawn has returned.
  char* argv[] = {const_cast<char*>("notify-send"), const_cast<char*>("--app-name=Nimbova"),
                  const_cast<char*>("--"),          const_cast<char*>(heading.c_str()),
                  const_cast<char*>(body.c_str()),  nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return;
  // An ended child stays a zombie until it is waited for. A detached thread does the waiting so
  // that the caller is not held up, and it tries again when a signal interrupts it.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool WriteDword(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value) ==
         ERROR_SUCCESS;
}

// The size is in bytes and counts the terminator: "Hi" is stored as (2 + 1) * 2 = 6 bytes.
bool WriteText(HKEY key, LPCWSTR name, LPCWSTR text) {
  std::u16string value = text ? text : u"";
  return RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)value.c_str(),
                        (DWORD)((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// A value that is missing, of another type or too large reads as 0, which for Priority means
// SHNP_ICONIC.
DWORD ReadDword(HKEY key, LPCWSTR name) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, (LPBYTE)&value, &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0;
  return value;
}

std::u16string ReadText(HKEY key, LPCWSTR name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return u"";
  // One extra zero character ends the text even if the stored data has no terminator. For "Hi", 6
  // bytes give a buffer of 4 characters, which the last resize cuts back to 2.
  std::u16string buffer(size / sizeof(WCHAR) + 1, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, (LPBYTE)buffer.data(), &size) != ERROR_SUCCESS)
    return u"";
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

// Writes the fields the mask names; false when any write failed.
bool WriteFields(HKEY key, DWORD mask, const SHNOTIFICATIONDATA& data) {
  bool ok = true;
  // The write stands before "&& ok" so that it is tried even when an earlier one failed.
  if (mask & SHNUM_PRIORITY) ok = WriteDword(key, u"Priority", (DWORD)data.npPriority) && ok;
  if (mask & SHNUM_DURATION) ok = WriteDword(key, u"Duration", data.csDuration) && ok;
  if (mask & SHNUM_HTML) ok = WriteText(key, u"Html", data.pszHTML) && ok;
  if (mask & SHNUM_TITLE) ok = WriteText(key, u"Title", data.pszTitle) && ok;
  return ok;
}

// The size must match exactly, because a record of another layout would have its fields read from
// the wrong places.
bool ValidRecord(const SHNOTIFICATIONDATA* data) {
  return data && data->cbStruct == sizeof(SHNOTIFICATIONDATA);
}

// Counts the keys that lie depth levels below the children of path. A path that cannot be opened
// counts as 0, so a store without bubbles needs no special case.
int CountKeys(HKEY root, const std::u16string& path, int depth) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  int count = 0;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // RegEnumKeyExW overwrites the length with that of the name, so it is set again for each key.
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    count +=
        depth == 0 ? 1 : CountKeys(root, path + u"\\" + std::u16string(name, length), depth - 1);
  }
  RegCloseKey(key);
  return count;
}

}  // namespace

LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* pndAdd) {
  if (!ValidRecord(pndAdd)) return ERROR_INVALID_PARAMETER;
  const SHNOTIFICATIONDATA& data = *pndAdd;
  const std::u16string path = KeyOf(data.clsid, data.dwID);
  // The old key goes first so that no value of an earlier bubble remains. That there may be none
  // is no error, so the result is not looked at.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return ERROR_ACCESS_DENIED;
  bool ok = WriteFields(key, SHNUM_PRIORITY | SHNUM_DURATION | SHNUM_HTML | SHNUM_TITLE, data) &&
            WriteDword(key, u"Flags", data.grfFlags) &&
            WriteDword(key, u"LParam", (DWORD)data.lParam);
  RegCloseKey(key);
  if (!ok) {
    // A bubble that was written just in part is taken away again, so readers do not find half a
    // record.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    return ERROR_ACCESS_DENIED;
  }
  Record("add", data.clsid, data.dwID, data.pszTitle ? data.pszTitle : u"",
         data.pszHTML ? data.pszHTML : u"");
  ShowOnHost(data.pszTitle ? data.pszTitle : u"", data.pszHTML ? data.pszHTML : u"");
  return ERROR_SUCCESS;
}

LRESULT SHNotificationUpdate(DWORD grnumUpdateMask, SHNOTIFICATIONDATA* pndNew) {
  if (!ValidRecord(pndNew)) return ERROR_INVALID_PARAMETER;
  const std::u16string path = KeyOf(pndNew->clsid, pndNew->dwID);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return ERROR_NOT_FOUND;
  bool ok = WriteFields(key, grnumUpdateMask, *pndNew);
  // The texts are read back because the mask may name just one of them: after a change of title
  // alone, the log and the host still get the stored HTML.
  std::u16string title = ReadText(key, u"Title");
  std::u16string html = ReadText(key, u"Html");
  RegCloseKey(key);
  if (!ok) return ERROR_ACCESS_DENIED;
  Record("update", pndNew->clsid, pndNew->dwID, title, html);
  ShowOnHost(title, html);
  return ERROR_SUCCESS;
}

LRESULT SHNotificationGetData(const CLSID* pclsid, DWORD dwID, SHNOTIFICATIONDATA* pndBuffer) {
  if (!pclsid || !pndBuffer) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyOf(*pclsid, dwID).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return ERROR_NOT_FOUND;
  // The buffer is left alone until the bubble is found. Clearing it gives null or zero to the
  // fields that are not read from the store.
  memset(pndBuffer, 0, sizeof *pndBuffer);
  pndBuffer->cbStruct = sizeof *pndBuffer;
  pndBuffer->dwID = dwID;
  pndBuffer->clsid = *pclsid;
  pndBuffer->npPriority = (SHNP)ReadDword(key, u"Priority");
  pndBuffer->csDuration = ReadDword(key, u"Duration");
  pndBuffer->grfFlags = ReadDword(key, u"Flags");
  // The value was stored as 32 bits; going through LONG brings the sign back, so -1 stored as
  // 0xFFFFFFFF is -1 again.
  pndBuffer->lParam = (LPARAM)(LONG)ReadDword(key, u"LParam");
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

LRESULT SHNotificationRemove(const CLSID* pclsid, DWORD dwID) {
  if (!pclsid) return ERROR_INVALID_PARAMETER;
  if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyOf(*pclsid, dwID).c_str()) != ERROR_SUCCESS)
    return ERROR_NOT_FOUND;
  // The log gets its line just after a real removal, with both text columns empty.
  Record("remove", *pclsid, dwID, u"", u"");
  return ERROR_SUCCESS;
}

BOOL MessageBeep(UINT uType) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  char line[80];
  // The type is written in hex, so MB_ICONEXCLAMATION appears as 0x30.
  snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u\t0x%X\n", t.wYear, t.wMonth, t.wDay,
           t.wHour, t.wMinute, t.wSecond, uType);
  nvdev::AppendToRunFile("sound.log", line);
  return TRUE;
}

namespace nvshell {

bool GetNotificationTexts(const CLSID& clsid, DWORD id, std::u16string* title,
                          std::u16string* html) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyOf(clsid, id).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  // Either pointer may be null when the caller wants just one text, and neither string is touched
  // when the bubble is not found.
  if (title) *title = ReadText(key, u"Title");
  if (html) *html = ReadText(key, u"Html");
  RegCloseKey(key);
  return true;
}

// Depth 1 counts the ids below the classes: two ids in one class and one in another give 3. A
// class key left empty by removals adds nothing.
int CountNotifications() { return CountKeys(HKEY_LOCAL_MACHINE, kBubblesKey, 1); }

}  // namespace nvshell
