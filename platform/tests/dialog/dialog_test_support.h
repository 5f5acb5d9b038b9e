// Test support for dialogs: templates written in the handheld's layout, a small control class
// that answers the messages dialogs send (the real controls come later), the device settings
// the tests change, and a dialog run on a thread of its own so the test can drive it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/dialog/dialog.h"
#include "platform/registry/registry.h"

namespace dlgtest {


// A template built word by word, as a program builds one in memory.
class TemplateWriter {
 public:
  TemplateWriter(DWORD style, short x, short y, short cx, short cy, const std::u16string& title,
                 WORD pointSize = 0, const std::u16string& face = u"", const std::u16string& className = u"") {
    DLGTEMPLATE t{style, 0, 0, x, y, cx, cy};
    Raw(&t, sizeof t);
    Word(0);  // no menu
    Text(className);
    Text(title);
    if (style & DS_SETFONT) {
      Word(pointSize);
      Text(face);
    }
  }
  // A control: class by predefined ordinal (cls 0x80 ...) or by name.
  TemplateWriter& Item(DWORD style, short x, short y, short cx, short cy, WORD id, const std::u16string& cls,
                       const std::u16string& title = u"", const std::vector<uint8_t>& creation = {}) {
    BeginItem(style, x, y, cx, cy, id);
    Text(cls);
    Text(title);
    Creation(creation);
    return *this;
  }
  TemplateWriter& ItemOrdinal(DWORD style, short x, short y, short cx, short cy, WORD id, WORD clsOrdinal,
                              const std::u16string& title = u"") {
    BeginItem(style, x, y, cx, cy, id);
    Word(0xFFFF);
    Word(clsOrdinal);
    Text(title);
    Creation({});
    return *this;
  }
  const DLGTEMPLATE* Get() {
    aligned_.assign((bytes_.size() + 3) / 4, 0);
    memcpy(aligned_.data(), bytes_.data(), bytes_.size());
    return reinterpret_cast<const DLGTEMPLATE*>(aligned_.data());
  }

 private:
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Word(WORD w) { Raw(&w, sizeof w); }
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word((WORD)c);
    Word(0);
  }
  void BeginItem(DWORD style, short x, short y, short cx, short cy, WORD id) {
    while (bytes_.size() % 4) bytes_.push_back(0xEE);  // padding a reader must skip
    DLGITEMTEMPLATE item{style, 0, x, y, cx, cy, id};
    Raw(&item, sizeof item);
    WORD count;
    memcpy(&count, bytes_.data() + 8, sizeof count);
    ++count;
    memcpy(bytes_.data() + 8, &count, sizeof count);
  }
  void Creation(const std::vector<uint8_t>& data) {
    if (data.empty()) {
      Word(0);
      return;
    }
    Word((WORD)(data.size() + 2));
    Raw(data.data(), data.size());
  }
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> aligned_;
};

// Kinds of the test control, in the low bits of its style as buttons keep theirs.
constexpr DWORD kPush = 0x0;
constexpr DWORD kDefPush = 0x1;
constexpr DWORD kRadio = 0x9;
constexpr DWORD kArrows = 0xE;  // a control that wants the arrow keys itself
constexpr char16_t kControlClass[] = u"NvTestControl";

struct ControlData {
  UINT check = 0;
  std::vector<uint8_t> creation;
};

inline LRESULT TestControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<ControlData*>(GetWindowLongW(hwnd, GWL_USERDATA));
  DWORD kind = (DWORD)GetWindowLongW(hwnd, GWL_STYLE) & 0xF;
  switch (msg) {
    case WM_CREATE: {
      auto* d = new ControlData;
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (cs->lpCreateParams) {
        WORD n;
        memcpy(&n, cs->lpCreateParams, 2);
        const auto* p = static_cast<const uint8_t*>(cs->lpCreateParams);
        d->creation.assign(p + 2, p + n);
      }
      SetWindowLongW(hwnd, GWL_USERDATA, (LONG_PTR)d);
      return 0;
    }
    case WM_NCDESTROY:
      delete data;
      SetWindowLongW(hwnd, GWL_USERDATA, 0);
      return 0;
    case WM_GETDLGCODE:
      if (kind == kDefPush) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == kPush) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (kind == kRadio) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (kind == kArrows) return DLGC_WANTARROWS;
      return 0;
    case BM_SETCHECK:
      if (data) data->check = (UINT)wParam;
      return 0;
    case BM_GETCHECK:
      return data ? data->check : 0;
    case BM_CLICK:
      if (kind == kRadio && data) data->check = BST_CHECKED;
      SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), (LPARAM)hwnd);
      return 0;
    case WM_LBUTTONUP:
      SendMessageW(hwnd, BM_CLICK, 0, 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

inline void RegisterTestControl() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &TestControlProc;
  wc.lpszClassName = kControlClass;
  wc.style = CS_GLOBALCLASS;
  RegisterClassW(&wc);  // a second registration in one process fails harmlessly
}

// What a dialog procedure saw, for the checks.
struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

}  // namespace dlgtest
