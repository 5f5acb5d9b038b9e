// The installer library's object: the product's names and keys, the hooks the four entry points
// run before and after their own steps, and the operations of the setup dialog. Abstract: the
// suite's installer (CSetupHelper) fills in every hook.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CSetupHelperBase {
 public:
  CSetupHelperBase();
  virtual ~CSetupHelperBase() = default;
  CSetupHelperBase(const CSetupHelperBase&) = delete;
  CSetupHelperBase& operator=(const CSetupHelperBase&) = delete;

  // The hooks; 1 from an "Init" hook cancels the installation or removal.
  [[nodiscard]] virtual int InstallInitPre(HWND window, LPCWSTR installFolder) = 0;
  [[nodiscard]] virtual int InstallInitPost(HWND window, LPCWSTR installFolder) = 0;
  [[nodiscard]] virtual int InstallExitPre(HWND window, LPCWSTR installFolder, WORD failedFolders,
                                           WORD failedFiles, WORD failedKeys, WORD failedValues,
                                           WORD failedShortcuts) = 0;
  [[nodiscard]] virtual int InstallExitPost(HWND window, LPCWSTR installFolder, WORD failedFolders,
                                            WORD failedFiles, WORD failedKeys, WORD failedValues,
                                            WORD failedShortcuts) = 0;
  [[nodiscard]] virtual int UninstallInitPre(HWND window, LPCWSTR installFolder) = 0;
  [[nodiscard]] virtual int UninstallInitPost(HWND window, LPCWSTR installFolder) = 0;
  [[nodiscard]] virtual int UninstallExitPre(HWND window) = 0;
  [[nodiscard]] virtual int UninstallExitPost(HWND window) = 0;
  virtual void DeleteSettings(HWND window, LPCWSTR installFolder) = 0;

  // The dialog's operations (SetupDialog.cpp), each for its message.
  virtual BOOL OnInitDialog(HWND dialog);
  virtual LRESULT OnMove(HWND dialog);
  virtual BOOL OnCommand(HWND dialog, WPARAM wParam);
  virtual void OnDestroy(HWND dialog);
  virtual BOOL OnPaint(HWND dialog);
  virtual void DeleteOtherTranslations(HWND dialog) = 0;
  virtual void SaveLanguageChoice(HWND dialog) = 0;
  virtual void FillLanguageList(HWND dialog) = 0;

  [[nodiscard]] const SharedString& ProductName() const { return m_ProductName; }
  [[nodiscard]] const SharedString& ProductKey() const { return m_ProductKey; }
  [[nodiscard]] const SharedString& SubFolder() const { return m_SubFolder; }

 protected:
  virtual void CreateControls(HWND dialog, HFONT font, int fontHeight);
  virtual void CheckRemoveTranslations(HWND dialog);
  // Brings the package installer's window to the front.
  static void ShowInstallerWindow(HWND window);

  HKEY m_hRootKey;
  SharedString m_ProductName;
  SharedString m_ConsoleExe;
  SharedString m_ShortName;
  SharedString m_ProductKey;
  SharedString m_SubFolder;
  // Kept from WM_INITDIALOG to WM_DESTROY.
  HFONT m_NormalFont = nullptr;
  HFONT m_BoldFont = nullptr;
  HWND m_MenuBar = nullptr;
  // The setup picture, loaded for the dialog; its height places the controls below it.
  HBITMAP m_SetupBitmap = nullptr;
  int m_SetupBitmapWidth = 0;
  int m_SetupBitmapHeight = 0;
  // The check box's height, as many rows as its text takes at the screen's width.
  int m_CheckHeight = 0;
};
