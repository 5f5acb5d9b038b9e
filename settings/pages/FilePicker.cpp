/*
 * Runs a modal dialog built from an in-memory template and hands back the path chosen in it. Show
 * stays in the dialog loop while DialogProc passes messages to the picker whose address
 * WM_INITDIALOG stored in the window. OnInit creates the controls, Layout places them and FillList
 * loads m_Folder; entering a row or going up changes m_Folder and fills the list again. Accept
 * builds m_Result according to the mode and records the folder for the next picker. Folder strings
 * end in a backslash, so names are appended to them directly.
 */
#include "settings/pages/FilePicker.h"

#include <algorithm>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/signalling/Verify.h"
#include "platform/controls/controls.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/dialog/dialog.h"
#include "platform/draw/gdi.h"
#include "platform/files/files.h"
#include "platform/shell/shell_ui.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"

namespace {

// 1 and 2 equal IDOK and IDCANCEL, the ids the dialog manager itself sends for Enter and Escape,
// so these values must not be changed.
constexpr int kAcceptCommand = 1;
constexpr int kCancelCommand = 2;
constexpr int kUpCommand = 3;

// The folder the last accepted picker ended in, for the program's run.
std::u16string g_LastFolder;

// Text beyond 255 characters is cut. A null window gives an empty string, which SavePath then
// reports as a missing name.
std::u16string TextOf(HWND window) {
  WCHAR text[256] = {};
  if (window) GetWindowTextW(window, text, 256);
  return text;
}

}  // namespace

// An empty name passes, so SavePath tests for that case first; null fails.
bool IsValidFileName(LPCWSTR name) {
  if (!name) return false;
  for (LPCWSTR p = name; *p; ++p)
    if (wcschr(u"\\/:*?\"<>|", *p)) return false;
  return true;
}

CFilePicker::CFilePicker(PickerMode mode, int menuBarId, LPCWSTR title)
    : m_Mode(mode), m_MenuBarId(menuBarId) {
  // Indexed by the mode, so the order must follow the values of PickerMode: PICKER_LOAD_FILE is 1
  // and gives "Load File".
  static const LPCWSTR kTitles[] = {u"Save File", u"Load File", u"Select Folder"};
  m_Title = title ? title : kTitles[mode];
}

// Call it before Show, since OnInit copies the description and the proposed name into the fields.
// Null becomes an empty string, and an empty extension makes SavePath add no ending.
void CFilePicker::SetFileType(LPCWSTR extension, LPCWSTR description, LPCWSTR proposedName) {
  m_Extension = extension ? extension : u"";
  m_Description = description ? description : u"";
  m_ProposedName = proposedName ? proposedName : u"";
}

// The root stands in until a picker has been accepted, and again after ForgetLastFolder.
std::u16string CFilePicker::LastFolder() { return g_LastFolder.empty() ? u"\\" : g_LastFolder; }

void CFilePicker::ForgetLastFolder() { g_LastFolder.clear(); }

// The closing backslash is cut first, so that the search finds the one before the last folder
// name: "\a\" becomes "\a", the backslash is found at 0 and "\" is returned. Text without another
// backslash also gives the root.
std::u16string CFilePicker::FolderUp(const std::u16string& folder) {
  if (folder.size() < 2) return u"\\";
  std::u16string up = folder.substr(0, folder.size() - 1);
  const size_t slash = up.find_last_of(u'\\');
  return slash == std::u16string::npos ? u"\\" : up.substr(0, slash + 1);
}

// The folder must end in a backslash because the search pattern is appended as it is. A folder
// that cannot be searched gives an empty list, the same as one without entries.
std::vector<CFilePicker::Entry> CFilePicker::ListFolder(const std::u16string& folder, PickerMode mode) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + u"*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::u16string name = found.cFileName;
    // Entering ".." as a row would append it to the folder string instead of shortening it; going
    // up is the work of FolderUp.
    if (name == u"." || name == u"..") continue;
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (mode == PICKER_SELECT_FOLDER && !isFolder) continue;
    entries.push_back({name, isFolder});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Names that differ in case alone compare as equal, and the stable sort leaves them in the order
  // the file system gave.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return _wcsicmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return entries;
}

// *why is written on failure alone, so the caller must look at the returned path first.
std::u16string CFilePicker::SavePath(const std::u16string& folder, const std::u16string& name, int* why) const {
  NV_VERIFY(why != nullptr);
  if (name.empty()) {
    *why = 0;
    return u"";
  }
  if (!IsValidFileName(name.c_str())) {
    *why = 1;
    return u"";
  }
  // With the extension "txt", "a" becomes "a.txt" and "a.TXT" stays as typed. The name ".txt" is
  // no longer than the ending itself, so it does not count as having one and becomes ".txt.txt".
  const std::u16string ending = u"." + m_Extension;
  std::u16string path = folder + name;
  // The name as typed: its ending is not doubled.
  const bool hasEnding = !m_Extension.empty() && name.size() > ending.size() &&
                         _wcsicmp(name.substr(name.size() - ending.size()).c_str(), ending.c_str()) == 0;
  if (!m_Extension.empty() && !hasEnding) path += ending;
  return path;
}

// *path is left untouched unless the dialog ended with the accept command; a cancelled dialog and
// one that could not be created both return false.
bool CFilePicker::Show(HWND owner, std::u16string* path) {
  NV_VERIFY(path != nullptr);
  // A pop-up with a caption and no controls; the controls are made at WM_INITDIALOG.
  alignas(4) WORD memory[32] = {};
  // The zeroed words behind the header read as no menu, the standard dialog class and an empty
  // caption. The template must lie on a DWORD boundary, hence the aligned array.
  DLGTEMPLATE* dialogTemplate = reinterpret_cast<DLGTEMPLATE*>(memory);
  dialogTemplate->style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
  const INT_PTR result = DialogBoxIndirectParamW(nullptr, dialogTemplate, owner, DialogProc, (LPARAM)this);
  if (result != kAcceptCommand) return false;
  *path = m_Result;
  return true;
}

INT_PTR CFilePicker::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before OnInit runs, because creating and sizing windows there can send messages back
    // to this procedure.
    SetWindowLongW(dialog, DWL_USER, lParam);
    reinterpret_cast<CFilePicker*>(lParam)->OnInit(dialog);
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG find no picker and get the default handling.
  CFilePicker* picker = reinterpret_cast<CFilePicker*>(GetWindowLongW(dialog, DWL_USER));
  if (!picker) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAcceptCommand:  // also the title bar's OK
          // A refused choice leaves the dialog open, so the user can correct it.
          if (picker->Accept()) EndDialog(dialog, kAcceptCommand);
          return TRUE;
        case kCancelCommand:
          EndDialog(dialog, kCancelCommand);
          return TRUE;
        case kUpCommand:
          picker->GoUp();
          return TRUE;
        default:
          return FALSE;
      }
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->hwndFrom == picker->m_List && header->code == LVN_ITEMACTIVATE)
        picker->EnterRow(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
      return FALSE;
    }
    case WM_SIZE:
      picker->Layout();
      return TRUE;
    case WM_DESTROY:
      if (picker->m_Font) DeleteObject(picker->m_Font);
      picker->m_Font = nullptr;
      if (picker->m_MenuBar) DestroyWindow(picker->m_MenuBar);
      picker->m_MenuBar = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void CFilePicker::OnInit(HWND dialog) {
  m_Dialog = dialog;
  SHINITDLGINFO init{};
  init.dwMask = SHIDIM_FLAGS;
  init.hDlg = dialog;
  init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
  (void)SHInitDialog(&init);
  SetWindowTextW(dialog, m_Title.c_str());
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = dialog;
  // The input panel's button is hidden when no name can be typed; the path line of those modes is
  // read-only.
  bar.dwFlags = SHCMBF_HMENU | (m_Mode == PICKER_SAVE_FILE ? 0u : (DWORD)SHCMBF_HIDESIPBUTTON);
  bar.nToolBarId = (UINT)m_MenuBarId;
  bar.hInstRes = (HINSTANCE)GetLanguageDll();
  if (SHCreateMenuBar(&bar)) m_MenuBar = bar.hwndMB;

  LOGFONTW font{};
  font.lfHeight = ScaleX(12);
  font.lfWeight = 100;
  wcscpy(font.lfFaceName, u"Tahoma");
  m_Font = CreateFontIndirectW(&font);
  // Must be set before FillList, which reads the folder from this member.
  m_Folder = LastFolder();

  const DWORD field = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
  // Layout finds the labels by their place among the children, so these four windows must be
  // created in this order and ahead of the others.
  if (m_Mode == PICKER_SAVE_FILE) {
    CreateWindowExW(0, u"static", u"File Name", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
    m_NameField = CreateWindowExW(0, u"edit", m_ProposedName.c_str(), field | WS_TABSTOP, 0, 0, 0, 0,
                                  dialog, nullptr, nullptr, nullptr);
    CreateWindowExW(0, u"static", u"Extension", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
    m_TypeField = CreateWindowExW(0, u"edit", m_Description.c_str(), field | ES_READONLY, 0, 0, 0, 0,
                                  dialog, nullptr, nullptr, nullptr);
  }
  m_PathLine = CreateWindowExW(0, u"edit", u"", field | ES_READONLY, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
  m_UpButton = CreateWindowExW(0, u"button", u"..", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, dialog,
                               (HMENU)(UINT_PTR)kUpCommand, nullptr, nullptr);
  m_List = CreateWindowExW(0, WC_LISTVIEWW, u"",
                           WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                               LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER | 0x8000,
                           0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
  // A mask of 0 applies the whole style value. One-click activation makes a single tap send
  // LVN_ITEMACTIVATE, on which DialogProc enters the row.
  SendMessageW(m_List, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  // Report view shows no rows without a column, even though the column header is hidden.
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<LPWSTR>(u"List Column");
  SendMessageW(m_List, LVM_INSERTCOLUMNW, 0, (LPARAM)&column);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, (WPARAM)m_Font, 0);
  Layout();
  FillList();
  SetFocus(m_NameField ? m_NameField : m_List);
}

// The width a label's text takes in the dialog's font, with the gap to its field.
int CFilePicker::LabelWidth(HWND label) const {
  if (!label) return 0;
  WCHAR text[64] = {};
  const int length = GetWindowTextW(label, text, 64);
  HDC dc = GetDC(label);
  if (!dc) return 0;
  // A fresh device context holds the system font, which would give a width that does not match the
  // label.
  HGDIOBJ old = SelectObject(dc, m_Font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, length, &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  // Layout makes the label ScaleX(4) narrower than the label column. Without scaling, a text of 60
  // gives a column of 66 and a label of 62, so 2 pixels are spare inside the label and 4 lie
  // before the field.
  return size.cx + ScaleX(2) + ScaleX(4);
}

void CFilePicker::Layout() {
  if (!m_Dialog || !m_List) return;
  RECT client{};
  GetClientRect(m_Dialog, &client);
  const int w = client.right;
  int y = ScaleY(10);
  HWND child = GetWindow(m_Dialog, GW_CHILD);
  if (m_Mode == PICKER_SAVE_FILE) {
    // The two labels come first among the children, each followed by its field.
    HWND nameLabel = child;
    HWND typeLabel = nameLabel ? GetWindow(GetWindow(nameLabel, GW_HWNDNEXT), GW_HWNDNEXT) : nullptr;
    // The label column is as wide as its longer text (at least 50 pixels), so neither label
    // wraps or reaches its field.
    const int labels = std::max({ScaleX(50), LabelWidth(nameLabel), LabelWidth(typeLabel)});
    const int fieldX = ScaleX(10) + labels;
    MoveWindow(nameLabel, ScaleX(10), y + ScaleY(3), labels - ScaleX(4), ScaleX(20), FALSE);
    MoveWindow(m_NameField, fieldX, y, w - fieldX - ScaleX(10), ScaleX(20), FALSE);
    y += ScaleY(24);
    MoveWindow(typeLabel, ScaleX(10), y + ScaleY(3), labels - ScaleX(4), ScaleX(20), FALSE);
    MoveWindow(m_TypeField, fieldX, y, w - fieldX - ScaleX(10), ScaleX(20), FALSE);
    y += ScaleY(24);
  }
  MoveWindow(m_UpButton, w - ScaleX(30), y, ScaleX(20), ScaleX(20), FALSE);
  MoveWindow(m_PathLine, ScaleX(10), y, w - ScaleX(44), ScaleX(20), FALSE);
  const int top = y + ScaleY(24);
  MoveWindow(m_List, ScaleX(10), top, w - ScaleX(20), std::max(client.bottom - ScaleY(10) - top, 0), FALSE);
  SendMessageW(m_List, LVM_SETCOLUMNWIDTH, 0, w - ScaleX(36));
  // The moves above do not repaint, so one invalidation covers them together.
  InvalidateRect(m_Dialog, nullptr, TRUE);
}

// Row numbers equal indexes into m_Entries, and EnterRow and Accept rely on that; the control must
// not sort or drop rows by itself.
void CFilePicker::FillList() {
  SetWindowTextW(m_PathLine, m_Folder.c_str());
  SendMessageW(m_List, LVM_DELETEALLITEMS, 0, 0);
  m_Entries = ListFolder(m_Folder, m_Mode);
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    // The brackets are for display; paths are built from the plain name in m_Entries.
    const std::u16string text = m_Entries[i].folder ? u"[" + m_Entries[i].name + u"]" : m_Entries[i].name;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = (int)i;
    item.pszText = const_cast<LPWSTR>(text.c_str());
    item.lParam = (LPARAM)i;
    SendMessageW(m_List, LVM_INSERTITEMW, 0, (LPARAM)&item);
  }
}

// Files and rows out of range, such as -1, are ignored.
void CFilePicker::EnterRow(int row) {
  if (row < 0 || row >= (int)m_Entries.size() || !m_Entries[(size_t)row].folder) return;
  m_Folder += m_Entries[(size_t)row].name + u"\\";
  FillList();
}

void CFilePicker::GoUp() {
  m_Folder = FolderUp(m_Folder);
  FillList();
}

// True lets DialogProc close the dialog. In folder mode the result is the folder being shown,
// whatever row is selected.
bool CFilePicker::Accept() {
  if (m_Mode == PICKER_SAVE_FILE) {
    int why = 0;
    const std::u16string path = SavePath(m_Folder, TextOf(m_NameField), &why);
    if (path.empty()) {
      (void)MessageBoxW(m_Dialog, why == 0 ? u"File name value is missing" : u"File name include illegal characters",
                        u"File Name Error", MB_OK);
      return false;
    }
    m_Result = path;
  } else if (m_Mode == PICKER_LOAD_FILE) {
    const int row = (int)SendMessageW(m_List, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    // LVM_GETNEXTITEM gives -1 without a selection; that and a selected folder keep the dialog
    // open.
    if (row < 0 || row >= (int)m_Entries.size() || m_Entries[(size_t)row].folder) return false;
    m_Result = m_Folder + m_Entries[(size_t)row].name;
  } else {
    m_Result = m_Folder;
  }
  // Reached after a successful choice alone, so a cancelled or refused one leaves the remembered
  // folder as it was.
  g_LastFolder = m_Folder;
  return true;
}
