// What the tests of the controls that show rows share: the parent's record of WM_NOTIFY,
// WM_MEASUREITEM and WM_DRAWITEM (copied while the message is handled, since the records live
// only that long), answers the parent gives (refusing a header change, a row height), and
// list view helpers that fill a list through its messages.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/tests/controls/control_test_support.h"

namespace ctltest {

struct Heard {
  UINT msg = 0;
  UINT code = 0;  // WM_NOTIFY's code
  HWND from = nullptr;
  int item = -1;
  int subItem = 0;
  UINT newState = 0;
  UINT oldState = 0;
  UINT changed = 0;
  LPARAM data = 0;
  WORD key = 0;
  int width = -1;      // a header change's new width
  UINT ctlType = 0;    // WM_MEASUREITEM, WM_DRAWITEM
  UINT itemState = 0;  // WM_DRAWITEM
  RECT rect{};         // WM_DRAWITEM
};

// Listens at the main window of a ControlHost. refuseWidth answers HDN_ITEMCHANGING for a
// column; rowHeight answers WM_MEASUREITEM (0: leave the default).
class ParentEar {
 public:
  explicit ParentEar(ControlHost& host) : host_(host) {
    host_.Ui().SetHook([this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) { return Hear(msg, lParam, result); });
  }
  ~ParentEar() { host_.Ui().SetHook(nullptr); }

  std::function<bool(int column, int width)> refuseWidth;
  UINT rowHeight = 0;

  std::vector<Heard> All() {
    std::lock_guard<std::mutex> g(lock_);
    return heard_;
  }
  std::vector<Heard> Codes(UINT code) {
    std::vector<Heard> out;
    for (const Heard& h : All()) {
      if (h.msg == WM_NOTIFY && h.code == code) out.push_back(h);
    }
    return out;
  }
  std::vector<Heard> Messages(UINT msg) {
    std::vector<Heard> out;
    for (const Heard& h : All()) {
      if (h.msg == msg) out.push_back(h);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    heard_.clear();
  }

 private:
  bool Hear(UINT msg, LPARAM lParam, LRESULT* result) {
    Heard h;
    h.msg = msg;
    if (msg == WM_NOTIFY) {
      const auto* hdr = (const NMHDR*)lParam;
      h.code = hdr->code;
      h.from = hdr->hwndFrom;
      if (h.code == HDN_ITEMCHANGINGW || h.code == HDN_ITEMCHANGEDW) {
        const auto* nm = (const NMHEADERW*)lParam;
        h.item = nm->iItem;
        h.width = nm->pitem && (nm->pitem->mask & HDI_WIDTH) ? nm->pitem->cxy : -1;
        if (h.code == HDN_ITEMCHANGINGW && refuseWidth && refuseWidth(h.item, h.width)) *result = 1;
      } else if (h.code == LVN_KEYDOWN) {
        h.key = ((const NMLVKEYDOWN*)lParam)->wVKey;
      } else if (h.code == NM_CLICK || h.code == LVN_ITEMACTIVATE) {
        const auto* nm = (const NMITEMACTIVATE*)lParam;
        h.item = nm->iItem;
        h.subItem = nm->iSubItem;
        h.data = nm->lParam;
      } else if (h.code != NM_SETFOCUS && h.code != NM_KILLFOCUS && h.code != NM_RETURN) {
        const auto* nm = (const NMLISTVIEW*)lParam;
        h.item = nm->iItem;
        h.subItem = nm->iSubItem;
        h.newState = nm->uNewState;
        h.oldState = nm->uOldState;
        h.changed = nm->uChanged;
        h.data = nm->lParam;
      }
    } else if (msg == WM_MEASUREITEM) {
      auto* mis = (MEASUREITEMSTRUCT*)lParam;
      h.ctlType = mis->CtlType;
      if (rowHeight) mis->itemHeight = rowHeight;
      *result = TRUE;
    } else if (msg == WM_DRAWITEM) {
      const auto* dis = (const DRAWITEMSTRUCT*)lParam;
      h.ctlType = dis->CtlType;
      h.item = (int)dis->itemID;
      h.itemState = dis->itemState;
      h.data = (LPARAM)dis->itemData;
      h.rect = dis->rcItem;
      h.changed = dis->itemAction;
      // The owner paints the row: a plain fill, so that the screen shows it.
      FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush((dis->itemState & ODS_FOCUS) ? COLOR_HIGHLIGHT : COLOR_INFOBK));
      *result = TRUE;
    } else {
      return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    heard_.push_back(h);
    return true;
  }

  ControlHost& host_;
  std::mutex lock_;
  std::vector<Heard> heard_;
};

// A report list view with columns of the given widths and rows "r<row>c<column>" whose item
// data is 100 + row.
inline HWND MakeReportList(ControlHost& host, DWORD style, DWORD exStyle, RECT at, const std::vector<int>& widths, int rows, int id = 30) {
  HWND list = host.Make(u"SysListView32", u"", LVS_REPORT | style, at.left, at.top, at.right - at.left, at.bottom - at.top, id);
  if (!list) return nullptr;
  host.Ui().Run([&] {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, exStyle, exStyle);
    for (size_t c = 0; c < widths.size(); ++c) {
      std::u16string title = u"Col" + std::u16string(1, (char16_t)(u'0' + c));
      LVCOLUMNW col{};
      col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      col.cx = widths[c];
      col.pszText = title.data();
      col.iSubItem = (int)c;
      SendMessageW(list, LVM_INSERTCOLUMNW, c, (LPARAM)&col);
    }
    for (int r = 0; r < rows; ++r) {
      std::u16string text = u"r" + std::u16string(1, (char16_t)(u'0' + r % 10)) + u"c0";
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = r;
      item.pszText = text.data();
      item.lParam = 100 + r;
      SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
      for (size_t c = 1; c < widths.size(); ++c) {
        std::u16string sub = u"r" + std::u16string(1, (char16_t)(u'0' + r % 10)) + u"c" + std::u16string(1, (char16_t)(u'0' + c));
        LVITEMW s{};
        s.iSubItem = (int)c;
        s.pszText = sub.data();
        SendMessageW(list, LVM_SETITEMTEXTW, r, (LPARAM)&s);
      }
    }
  });
  EXPECT_TRUE(host.Ui().Idle());
  return list;
}

// The screen point of a client point of a control.
inline POINT ScreenOf(HWND control, POINT client) {
  ClientToScreen(control, &client);
  return client;
}

inline RECT ItemRect(ControlHost& host, HWND list, int item, int part = LVIR_BOUNDS) {
  RECT r{};
  r.left = part;
  host.Send(list, LVM_GETITEMRECT, (WPARAM)item, (LPARAM)&r);
  return r;
}

// Taps the middle of a list view row (client coordinates clipped to the client area).
inline void TapRow(ControlHost& host, HWND list, int item) {
  RECT r = ItemRect(host, list, item);
  RECT c{};
  GetClientRect(list, &c);
  POINT p{std::min((r.left + r.right) / 2, (c.right - 1) / 2 + 1), (r.top + r.bottom) / 2};
  p = ScreenOf(list, p);
  host.Stylus(nvwin::StylusAction::Down, p);
  host.Stylus(nvwin::StylusAction::Up, p);
}

}  // namespace ctltest
