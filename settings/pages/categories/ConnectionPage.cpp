/*
 * Builds the four tabs of the connection page from the options in memory and carries the person's
 * changes back to them. Slot numbers tie each control to its tab's range and to OnCommand. Proxy
 * selection, address and sign-in change the options in memory while the page is open, and
 * g_ChangedEntries remembers which entries to store; the numbers and the other boxes are taken
 * over when Apply runs StoreValues inside one registry change. The proxy methods rely on the
 * list's selection and the options' m_SelectedProxy staying equal, which SelectProxy sees to.
 */
#include "settings/pages/categories/ConnectionPage.h"

#include <algorithm>
#include <cstring>

#include "core/base/LogSink.h"
#include "core/drawing/ScreenDpi.h"
#include "core/options/NVUpdateOptions.h"
#include "core/text/SharedString.h"
#include "core/update/DownloadCounters.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/combobox.h"
#include "platform/controls/controls.h"
#include "platform/controls/edit.h"
#include "platform/window/msgbox.h"
#include "settings/records/AllOptions.h"
#include "core/records/DownloadOptions.h"

namespace {

// The numbers left out (1, 3, 5, 22 and 28) are taken as well: CreateTabControls uses them bare
// for labels.
enum {
  kConnectionManager = 0,
  kCellularApart = 2,
  kAutomaticProxy = 4,
  kProxyList = 6,
  kProxyLabel = 7,
  kProxyEdit = 8,
  kAuthentication = 9,
  kUserLabel = 10,
  kUserEdit = 11,
  kPasswordLabel = 12,
  kPasswordEdit = 13,
  kCellularLatest = 14,
  kOtherLatest = 15,
  kCellularToday = 16,
  kOtherToday = 17,
  kResetToday = 18,
  kCellularTotal = 19,
  kOtherTotal = 20,
  kResetTotal = 21,
  kTimeout = 23,
  kMultiThreaded = 24,
  kThreadsLabel = 25,
  kThreads = 26,
  kKeepAlive = 27,
};

// First and last slot of each tab, both inclusive; together the ranges cover slots 0 to 28 without
// a gap. A new control shifts the numbers after it here, in the enum and in GetControlSlotCount.
constexpr int kTabFirst[] = {0, 4, 14, 22};
constexpr int kTabLast[] = {3, 13, 21, 28};
constexpr int kTabTitles[] = {kTextTabConnection, kTextTabProxy, kTextTabCounters, kTextTabDownloads};
// Entries 0 and 1 stand for the device's proxy and for none; the user's own follow.
constexpr int kFirstOwnProxy = 2;
constexpr int kMinTimeoutSeconds = 60;
// Kept within what milliseconds in 32 bits hold.
constexpr int kMaxTimeoutSeconds = 86400;
constexpr int kMaxThreads = 8;

std::u16string Number(int value) {
  SharedString text;
  text.Format(u"%d", value);
  return text.GetText();
}

std::u16string TextOf(const WCHAR* text) { return text ? text : u""; }

// Indexes the array unchecked, so an index must lie between 0 and NV_PROXY_ENTRY_COUNT - 1 before
// it comes here.
CProxyEntry& Entry(int index) { return DownloadOptions().m_Proxies[index]; }

// An entry signs in with a name, a password or both.
bool HasSignIn(int index) {
  return index >= 0 && index < NV_PROXY_ENTRY_COUNT &&
         (Entry(index).m_HasPassword || !TextOf(Entry(index).m_UserName).empty());
}

// The proxy entries the page changed (a bit per entry): each is stored whole when the page
// closes, the others not at all. One page is open at a time.
unsigned g_ChangedEntries = 0;

// Bit n stands for entry n: a change to entry 3 sets 1u << 3 = 8. An index outside the table
// leaves the mask as it is.
void MarkEntryChanged(int index) {
  if (index >= 0 && index < NV_PROXY_ENTRY_COUNT) g_ChangedEntries |= 1u << index;
}

// The name says nothing of a password: some proxies ask for a name alone.
void SetUserName(int index, const std::u16string& text) {
  Entry(index).SetUserName(text.c_str());
  MarkEntryChanged(index);
}

void SetPassword(int index, const std::u16string& text) {
  Entry(index).SetPassword(text.c_str());
  MarkEntryChanged(index);
}

}  // namespace

CConnectionPage::CConnectionPage() {
  LogMessage(u"Reinitializing registering of automatic updates");
  // Marks left by a page that closed without storing must not make this one store those entries.
  g_ChangedEntries = 0;
}

CConnectionPage::~CConnectionPage() { ClearCombo(kProxyList); }

// An unknown tab gets first slot 0 and last slot -1, an empty range, so a loop from first to last
// does nothing.
int CConnectionPage::GetFirstControlOfTab(int tab) { return tab >= 0 && tab < 4 ? kTabFirst[tab] : 0; }
int CConnectionPage::GetLastControlOfTab(int tab) { return tab >= 0 && tab < 4 ? kTabLast[tab] : -1; }
int CConnectionPage::GetTabTitleId(int tab) { return tab >= 0 && tab < 4 ? kTabTitles[tab] : 0; }

// The slots are filled tab by tab, with y starting again at the top for each. An Add call returns
// the height it used, which moves y on; where that result is dropped, the control shares its row
// with another or ends the tab.
void CConnectionPage::CreateTabControls(HWND host) {
  CDownloadOptions& options = DownloadOptions();
  const int width = GetPageWidth();
  int y = ScaleY(4);
  y += AddCheckRow(host, kConnectionManager, kTextUseConnectionManager, NVUpdateOptions().IsConnectionManagerEnabled(), y, 0, true);
  y += AddRowLabel(host, 1, kTextConnectionManagerExplained, y);
  y += ScaleY(10);
  // The box is the opposite of the option: ticked means that cellular connections are not ignored.
  // StoreValues turns it back.
  y += AddCheckRow(host, kCellularApart, kTextTreatCellularConnections, !NVUpdateOptions().IgnoreCellular(), y, 0, true);
  (void)AddRowLabel(host, 3, kTextCellularApartExplained, y);

  y = ScaleY(4);
  y += AddCheckRow(host, kAutomaticProxy, kTextChooseProxyAutomatically, options.m_AutomaticProxySelection != 0, y);
  {
    // The list holds proxy addresses such as "localhost:8080", longer than the page's usual
    // drop-down has room for at QVGA: it takes the row's width but for its short label.
    const int labelWidth = ScaleX(45);
    // What the row leaves after its margins and the label: unscaled, a page 240 wide gives 240 -
    // 30 - 45 = 165.
    const int listWidth = width - ScaleX(20 + 5 + 5) - labelWidth;
    const int label = AddLabel(host, 5, kTextProxyLabel, ScaleX(5), y + ScaleY(3), labelWidth, ScaleY(18), SS_RIGHT, false);
    (void)AddCombo(host, kProxyList, nullptr, 0, 0, listWidth, y, false);
    // Label and list share the row, so y moves on once, by the label's height or 18 scaled units,
    // whichever is more, plus a small gap.
    y += std::max(label, ScaleY(18)) + ScaleY(2);
  }
  y += AddLabel(host, kProxyLabel, kTextProxyAddress, ScaleX(5), y + ScaleY(3), width - ScaleX(25), ScaleY(16), SS_RIGHT, false);
  y += AddEdit(host, kProxyEdit, u"", ScaleX(5), y, width - ScaleX(25), ScaleY(18), 0);
  y += AddCheckRow(host, kAuthentication, kTextProxyNeedsPassword, false, y);
  y += AddLabel(host, kUserLabel, kTextUserName, ScaleX(5), y + ScaleY(3), width - ScaleX(25), ScaleY(16), 0, false);
  y += AddEdit(host, kUserEdit, u"", ScaleX(5), y, width - ScaleX(25), ScaleY(18), 0);
  y += AddLabel(host, kPasswordLabel, kTextPassword, ScaleX(5), y + ScaleY(3), width - ScaleX(25), ScaleY(16), 0, false);
  (void)AddEdit(host, kPasswordEdit, u"", ScaleX(5), y, width - ScaleX(25), ScaleY(18), 0);
  if (HWND password = GetControl(kPasswordEdit)) SendMessageW(password, EM_SETPASSWORDCHAR, (WPARAM)u'*', 0);
  // FillProxyList sets m_SelectedProxy, which ShowProxyEntry reads, and both write to controls
  // made above, so this order is needed.
  FillProxyList();
  ShowProxyEntry();

  y = ScaleY(4);
  const int labelWidth = width - ScaleX(25);
  // The labels begin with the raw counter texts; ShowCounters fills in the figures once all six
  // labels exist.
  for (const auto& [slot, id] : {std::pair{kCellularLatest, kTextCounterLatestCellular}, std::pair{kOtherLatest, kTextCounterLatest},
                                 std::pair{kCellularToday, kTextCounterTodayCellular}, std::pair{kOtherToday, kTextCounterToday}}) {
    y += AddLabel(host, slot, id, ScaleX(5), y, labelWidth, ScaleY(16), SS_RIGHT, false);
  }
  y += AddButton(host, kResetToday, kTextReset, width - ScaleX(20 + 60), y, ScaleX(60), ScaleY(18));
  y += AddLabel(host, kCellularTotal, kTextCounterTotalCellular, ScaleX(5), y, labelWidth, ScaleY(16), SS_RIGHT, false);
  y += AddLabel(host, kOtherTotal, kTextCounterTotal, ScaleX(5), y, labelWidth, ScaleY(16), SS_RIGHT, false);
  (void)AddButton(host, kResetTotal, kTextReset, width - ScaleX(20 + 60), y, ScaleX(60), ScaleY(18));
  ShowCounters();

  // Whole seconds only: 90500 milliseconds show as 90. StoreValues leaves the option alone while
  // the number is unchanged, so the remainder is not lost by merely opening the page.
  m_TimeoutSeconds = (int)(options.m_DownloadTimeout / 1000);
  // With several threads switched off the box shows 1, whatever maximum the options hold.
  m_Threads = options.m_MultiThreadedDownloads ? options.m_MaximumDownloadThreads : 1;
  y = ScaleY(4);
  y += AddEditRow(host, 22, kTimeout, kTextTimeOutSeconds, Number(m_TimeoutSeconds).c_str(), y, 1);
  y += ScaleY(10);
  y += AddCheckRow(host, kMultiThreaded, kTextDownloadSeveralThreads, options.m_MultiThreadedDownloads != 0, y);
  y += AddEditRow(host, kThreadsLabel, kThreads, kTextNumberThreads, Number(m_Threads).c_str(), y, 1);
  y += ScaleY(10);
  y += AddCheckRow(host, kKeepAlive, kTextKeepDeviceAwake, options.m_DeviceKeepAlive != 0, y, 0, true);
  (void)AddRowLabel(host, 28, kTextKeepAwakeExplained, y);
  EnableControl(kThreadsLabel, options.m_MultiThreadedDownloads != 0);
  EnableControl(kThreads, options.m_MultiThreadedDownloads != 0);
}

// Item n of the list is proxy entry n, which lets the other methods use the selection as an entry
// index. The two fixed items must therefore come first and an entry without an address still gets
// an item.
void CConnectionPage::FillProxyList() {
  ClearCombo(kProxyList);
  (void)AddComboItem(kProxyList, Text(kTextPreconfigured, u"System").c_str(), nullptr);
  (void)AddComboItem(kProxyList, Text(kTextNone, u"None").c_str(), nullptr);
  for (int index = kFirstOwnProxy; index < NV_PROXY_ENTRY_COUNT; ++index) {
    const WCHAR* proxy = Entry(index).m_Proxy;
    (void)AddComboItem(kProxyList, proxy && *proxy ? proxy : Text(kTextUnconfigured, u"<Unconfigured>").c_str(), nullptr);
  }
  m_SelectedProxy = DownloadOptions().m_SelectedProxy;
  // The baseline for StoreValues. SelectProxy moves the selection in the options at once, so they
  // can no longer tell whether it changed since the page opened.
  m_ProxyAtOpen = m_SelectedProxy;
  SetComboSel(kProxyList, m_SelectedProxy);
}

// Loads the boxes from the selected entry. m_UserName and m_Password take what the boxes now hold,
// so that StoreValues later sees only what was typed. The address and the sign-in box are enabled
// from index 2 up, the person's own entries.
void CConnectionPage::ShowProxyEntry() {
  const int index = m_SelectedProxy;
  const bool own = index >= kFirstOwnProxy && index < NV_PROXY_ENTRY_COUNT;
  m_ProxyText = index >= 0 && index < NV_PROXY_ENTRY_COUNT ? TextOf(Entry(index).m_Proxy) : u"";
  m_UserName = index >= 0 && index < NV_PROXY_ENTRY_COUNT ? TextOf(Entry(index).m_UserName) : u"";
  m_Password.clear();
  SetControlText(kProxyEdit, m_ProxyText.c_str());
  SetControlText(kUserEdit, m_UserName.c_str());
  SetControlText(kPasswordEdit, u"");
  for (int slot : {kProxyLabel, kProxyEdit, kAuthentication}) EnableControl(slot, own);
  // The box is set first because UpdateAuthenticationControls reads it to decide whether the name
  // and password boxes are enabled or emptied.
  SetCheck(kAuthentication, HasSignIn(index));
  UpdateAuthenticationControls();
}

void CConnectionPage::UpdateAuthenticationControls() {
  const bool needed = GetCheck(kAuthentication);
  for (int slot : {kUserLabel, kUserEdit, kPasswordLabel, kPasswordEdit}) EnableControl(slot, needed);
  if (needed) return;
  // The members are emptied along with their boxes; otherwise StoreValues would take the
  // difference for something the person typed.
  m_UserName.clear();
  m_Password.clear();
  SetControlText(kUserEdit, u"");
  SetControlText(kPasswordEdit, u"");
  const int index = DownloadOptions().m_SelectedProxy;
  if (index < 0 || index >= NV_PROXY_ENTRY_COUNT) return;
  // Only an entry that holds a sign-in changes (and marks the options changed).
  if (TextOf(Entry(index).m_UserName).empty() && TextOf(Entry(index).m_Password).empty()) return;
  SetUserName(index, u"");
  SetPassword(index, u"");
}

void CConnectionPage::SelectProxy() {
  const int selected = GetComboSel(kProxyList);
  // Ignores a notification without a selection and one for the entry already selected, so the
  // boxes are not reloaded over text being typed.
  if (selected < 0 || selected == DownloadOptions().m_SelectedProxy) return;
  // Stored when the page closes.
  (void)DownloadOptions().SelectProxyEntry(selected, false);
  m_SelectedProxy = selected;
  // The options must hold the new selection by now: UpdateAuthenticationControls works on the
  // entry selected there and could otherwise touch the one just left.
  ShowProxyEntry();
}

void CConnectionPage::StoreProxyText() {
  (void)ShowInputPanel(false);
  const int selected = GetComboSel(kProxyList);
  if (selected < kFirstOwnProxy || selected >= NV_PROXY_ENTRY_COUNT) return;
  std::u16string text = GetControlText(kProxyEdit);
  // An emptied box, or text that starts with '<' as the placeholder does, is replaced by the
  // placeholder: "<abc" becomes "<Unconfigured>" when the language has no text of its own.
  if (text.empty() || text[0] == u'<') text = Text(kTextUnconfigured, u"<Unconfigured>");
  Entry(DownloadOptions().m_SelectedProxy).SetProxy(text.c_str());
  MarkEntryChanged(DownloadOptions().m_SelectedProxy);
  m_ProxyText = text;
  if (HWND list = GetControl(kProxyList)) {
    // A combo box has no message that changes an item's text, so the item is deleted and inserted
    // again at the same index, which keeps items and entries in step. Deleting the selected item
    // also drops the selection, hence the SetComboSel afterwards.
    SendMessageW(list, CB_DELETESTRING, (WPARAM)selected, 0);
    SendMessageW(list, CB_INSERTSTRING, (WPARAM)selected, (LPARAM)text.c_str());
  }
  SetComboSel(kProxyList, selected);
}

void CConnectionPage::StoreProxyUserName() {
  (void)ShowInputPanel(false);
  const std::u16string text = GetControlText(kUserEdit);
  // An empty name is not taken over here. StoreValues compares the box with m_UserName, so a name
  // changed from "anna" to "" is taken over there, for the entry then selected.
  if (GetComboSel(kProxyList) < kFirstOwnProxy || text.empty()) return;
  SetUserName(DownloadOptions().m_SelectedProxy, text);
  m_UserName = text;
}

void CConnectionPage::StoreProxyPassword() {
  (void)ShowInputPanel(false);
  const std::u16string text = GetControlText(kPasswordEdit);
  if (GetComboSel(kProxyList) < kFirstOwnProxy || text.empty()) return;
  SetPassword(DownloadOptions().m_SelectedProxy, text);
  // Box and member are equal again, so StoreValues does not set the same password a second time.
  m_Password = text;
}

// Each language text is itself a format whose %s takes the size, so a translation has to keep it.
// The labels do not follow the counters by themselves: whoever resets a counter calls this again.
void CConnectionPage::ShowCounters() {
  const struct {
    int slot;
    int formatId;
    DWORD bytes;
  } counters[] = {
      {kCellularLatest, kTextCounterLatestCellular, GetDownloadCounterLatest(true)}, {kCellularToday, kTextCounterTodayCellular, GetDownloadCounterToday(true)},
      {kCellularTotal, kTextCounterTotalCellular, GetDownloadCounterTotal(true)},   {kOtherLatest, kTextCounterLatest, GetDownloadCounterLatest(false)},
      {kOtherToday, kTextCounterToday, GetDownloadCounterToday(false)},     {kOtherTotal, kTextCounterTotal, GetDownloadCounterTotal(false)},
  };
  for (const auto& c : counters) {
    SharedString text;
    text.Format(Text(c.formatId, u"%s").c_str(), FormatByteSize((long)c.bytes).c_str());
    SetControlText(c.slot, text.GetText());
  }
}

// Tells the boxes apart by their window, which is all that the Enter key and the loss of focus
// both supply.
bool CConnectionPage::StoreFromEditBox(HWND control) {
  if (control == GetControl(kProxyEdit)) StoreProxyText();
  else if (control == GetControl(kUserEdit)) StoreProxyUserName();
  else if (control == GetControl(kPasswordEdit)) StoreProxyPassword();
  else return false;
  return true;
}

bool CConnectionPage::OnEnterKey(HWND control, LPARAM lParam) {
  // The shared handling goes first; a key it takes does not store a proxy box.
  if (CCategoryPage::OnEnterKey(control, lParam)) return true;
  return StoreFromEditBox(control);
}

bool CConnectionPage::OnControlKillFocus(HWND control) {
  // The text is stored whatever the shared handling answers, and that answer is passed on. An
  // address typed before the person moves to the list is thus kept for the entry it was typed for.
  const bool handled = CCategoryPage::OnControlKillFocus(control);
  (void)StoreFromEditBox(control);
  return handled;
}

bool CConnectionPage::OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  switch (SlotOfCommand(lParam)) {
    // Stored when the page closes, with the rest of it.
    case kConnectionManager:
    case kCellularApart:
      return true;
    case kAutomaticProxy:
      return true;
    case kProxyList:
      // Both notifications lead to SelectProxy, which drops those that change nothing.
      if (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == CBN_EDITCHANGE) SelectProxy();
      return false;
    case kAuthentication:
      UpdateAuthenticationControls();
      return true;
    case kResetToday:
      // A reset takes effect at once and does not wait for the page to close, unlike the boxes.
      ResetDownloadCountersToday();
      ShowCounters();
      return true;
    case kResetTotal:
      ResetDownloadCountersTotal();
      ShowCounters();
      return true;
    case kMultiThreaded:
      EnableControl(kThreadsLabel, GetCheck(kMultiThreaded));
      EnableControl(kThreads, GetCheck(kMultiThreaded));
      return true;
    case kKeepAlive:
      return true;
    default:
      return false;
  }
}

bool CConnectionPage::Apply() {
  (void)StoreAsOneChange([this] { StoreValues(); });
  return true;
}

// Runs between the opening and the commit of the change in StoreAsOneChange. The selection is
// settled before the sign-in boxes are read, because they belong to the selected entry, and the
// entries are stored last, when all edits have been marked.
void CConnectionPage::StoreValues() {
  CNVUpdateOptions& update = NVUpdateOptions();
  if (GetCheck(kConnectionManager) != update.IsConnectionManagerEnabled())
    update.SetConnectionManagerEnabled(GetCheck(kConnectionManager));
  // Equal means changed, as box and option are opposites: with cellular ignored (true) the box
  // starts clear, ticking it gives true == true, and the option becomes false.
  if (GetCheck(kCellularApart) == update.IgnoreCellular()) update.SetIgnoreCellular(!GetCheck(kCellularApart));
  CDownloadOptions& options = DownloadOptions();
  const int selected = GetComboSel(kProxyList);
  // Compared with the selection at opening, so picking another entry and then the first one again
  // stores no selection.
  if (selected >= 0 && selected != m_ProxyAtOpen) {
    (void)options.SelectProxyEntry(selected, true);
    m_ProxyAtOpen = selected;
  }
  if (GetCheck(kAutomaticProxy) != (options.m_AutomaticProxySelection != 0))
    options.SetAutomaticProxySelection(GetCheck(kAutomaticProxy));
  if (GetCheck(kMultiThreaded) != (options.m_MultiThreadedDownloads != 0))
    options.SetMultiThreadedDownloads(GetCheck(kMultiThreaded));
  if (GetCheck(kKeepAlive) != (options.m_DeviceKeepAlive != 0))
    options.SetDeviceKeepAlive(GetCheck(kKeepAlive));
  const int index = options.m_SelectedProxy;
  if (index >= 0 && index < NV_PROXY_ENTRY_COUNT) {
    // Catches text in a box that has neither lost the focus nor seen Enter, and a name that was
    // emptied.
    const std::u16string user = GetControlText(kUserEdit);
    if (user != m_UserName) {
      SetUserName(index, user);
      m_UserName = user;
    }
    // The box starts empty: only a typed password replaces the stored one.
    const std::u16string password = GetControlText(kPasswordEdit);
    if (password != m_Password) {
      SetPassword(index, password);
      m_Password = password;
    }
  }
  // A number outside its range is brought into it and the person is told the range, as the
  // Images page does: a value put back without a word looks stored.
  if (const EditNumber read =
          ReadEditInt(kTimeout, &m_TimeoutSeconds, kMinTimeoutSeconds, kMaxTimeoutSeconds);
      read != EditNumber::kUnchanged) {
    if (read == EditNumber::kOutside)
      (void)Ask(kTextTimeoutRange, u"Time-outs are 60 to 86400 seconds.", kTextCategoryConnection,
                MB_OK);
    // Back to milliseconds: 60 becomes 60000 and the highest, 86400, becomes 86400000, which a
    // DWORD holds.
    options.SetDownloadTimeout((DWORD)m_TimeoutSeconds * 1000);
  }
  if (const EditNumber read = ReadEditInt(kThreads, &m_Threads, 1, kMaxThreads);
      read != EditNumber::kUnchanged) {
    if (read == EditNumber::kOutside)
      (void)Ask(kTextThreadCountRange, u"Downloads use 1 to 8 threads.", kTextCategoryConnection,
                MB_OK);
    options.SetMaximumDownloadThreads(m_Threads);
  }
  // With entries 2 and 3 changed the mask is 4 + 8 = 12, and only those two bits match. Entries
  // below NV_PROXY_ENTRY_FIRST_NAMED are not visited.
  for (int n = NV_PROXY_ENTRY_FIRST_NAMED; n < NV_PROXY_ENTRY_COUNT; ++n)
    if (g_ChangedEntries & (1u << n)) (void)options.StoreProxyEntry(n);
  // Cleared so that a second Apply does not store the same entries again.
  g_ChangedEntries = 0;
}
