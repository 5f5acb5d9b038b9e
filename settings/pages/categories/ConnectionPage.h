// CConnectionPage: the connection category: the connection manager and the separate handling of
// cellular connections, the web proxies with their sign-in, the download counters and the
// download threads, time-out and keep-alive.
//
// A stored proxy password never leaves the registry for the screen: its box starts empty and a
// password is stored only when one is typed.
#pragma once

#include <string>

#include "settings/pages/categories/CategoryPage.h"

class CConnectionPage : public CCategoryPage {
 public:
  CConnectionPage();
  ~CConnectionPage() override;
  int GetTabCount() override { return 4; }
  int GetFirstControlOfTab(int tab) override;
  int GetLastControlOfTab(int tab) override;
  int GetTabTitleId(int tab) override;
  int GetControlSlotCount() override { return 29; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnEnterKey(HWND control, LPARAM lParam) override;
  bool OnControlKillFocus(HWND control) override;

 private:
  // Everything the page changed, in the change its Close stores.
  void StoreValues();
  void FillProxyList();
  void ShowProxyEntry();
  void UpdateAuthenticationControls();
  void SelectProxy();
  void StoreProxyText();
  void StoreProxyUserName();
  void StoreProxyPassword();
  void ShowCounters();
  // Stores the text of the proxy edit box that has the focus; false for any other control.
  bool StoreFromEditBox(HWND control);

  int m_SelectedProxy = 0;

  // The selection as stored when the page opened (or last closed).

  int m_ProxyAtOpen = -1;
  std::u16string m_ProxyText;
  std::u16string m_UserName;
  std::u16string m_Password;
  int m_TimeoutSeconds = 0;
  int m_Threads = 1;
};
