// CFilePicker: the settings program's own full-screen dialog for a file name to save to, a file
// to load, or a folder. It lists the current folder (folders first), has a button up to the
// parent folder, a read-only path line and, when saving, the name field. The last folder
// accepted is kept for the program's run. Folders are entered by a tap or Enter on their row
// (the arrow keys move over them), and the picker never leaves the device's file system: up from
// "\" stays there and a name with a path character is refused.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

enum PickerMode { PICKER_SAVE_FILE = 0, PICKER_LOAD_FILE = 1, PICKER_SELECT_FOLDER = 2 };

// False when the name holds any of \ / : * ? " < > |.
[[nodiscard]] bool IsValidFileName(LPCWSTR name);

class CFilePicker {
 public:
  struct Entry {
    std::u16string name;
    bool folder = false;
  };

  CFilePicker(PickerMode mode, int menuBarId, LPCWSTR title);
  CFilePicker(const CFilePicker&) = delete;
  CFilePicker& operator=(const CFilePicker&) = delete;

  // The extension without its dot, the type shown when saving, the name proposed.
  void SetFileType(LPCWSTR extension, LPCWSTR description, LPCWSTR proposedName);
  // Runs the dialog; true when the user accepted, *path then holding the choice.
  [[nodiscard]] bool Show(HWND owner, std::u16string* path);

  // ---- The rules, apart from the window ----
  // The folder above ("\a\b\" gives "\a\"); "\" stays.
  [[nodiscard]] static std::u16string FolderUp(const std::u16string& folder);
  // The folder's entries, folders first, names without regard to case; only folders in folder
  // mode. "." and ".." are not listed.
  [[nodiscard]] static std::vector<Entry> ListFolder(const std::u16string& folder, PickerMode mode);
  // The path a typed name saves to: the folder, the name and the extension, which is added
  // only when the name does not end in it already. Empty when the name is empty or invalid
  // (*why then holding the message's number: 0 missing, 1 illegal).
  [[nodiscard]] std::u16string SavePath(const std::u16string& folder, const std::u16string& name,
                                        int* why) const;
  // The folder the next picker opens in.
  [[nodiscard]] static std::u16string LastFolder();
  static void ForgetLastFolder();

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInit(HWND dialog);
  void FillList();
  void EnterRow(int row);
  void GoUp();
  bool Accept();
  [[nodiscard]] int LabelWidth(HWND label) const;
  void Layout();

  PickerMode m_Mode;
  int m_MenuBarId;
  std::u16string m_Title;
  std::u16string m_Result;
  std::u16string m_Extension;
  std::u16string m_Description;
  std::u16string m_ProposedName;
  std::u16string m_Folder;
  std::vector<Entry> m_Entries;
  HWND m_Dialog = nullptr;
  HWND m_MenuBar = nullptr;
  HWND m_NameField = nullptr;
  HWND m_TypeField = nullptr;
  HWND m_PathLine = nullptr;
  HWND m_List = nullptr;
  HWND m_UpButton = nullptr;
  HFONT m_Font = nullptr;
};
