// The suite's installer object: what happens around the package installer's copying when the
// suite is installed or removed (the suite's programs asked to quit, the home-screen item
// switched off and on, the install paths, the language choice, the timed starts, the settings
// kept or deleted).
#pragma once

#include "core/signalling/UpdaterProtocol.h"
#include "installer/SetupHelperBase.h"
#include "installer/SetupPauses.h"
#include "installer/TodayItemSwitch.h"

class CSetupHelper : public CSetupHelperBase {
 public:
  explicit CSetupHelper(const CSetupPauses& pauses = CSetupPauses());

  // Fills the names; false when one of them is empty.
  [[nodiscard]] bool Init(LPCWSTR productName, LPCWSTR shortName, LPCWSTR consoleExe, LPCWSTR subFolder);

  // The flows of the four entry points (their results are the entry points' results).
  [[nodiscard]] int InstallInit(HWND window, LPCWSTR installFolder);
  [[nodiscard]] int InstallExit(HWND window, LPCWSTR installFolder, WORD failedFolders, WORD failedFiles,
                                WORD failedKeys, WORD failedValues, WORD failedShortcuts);
  [[nodiscard]] int UninstallInit(HWND window, LPCWSTR installFolder);
  [[nodiscard]] int UninstallExit(HWND window);

  [[nodiscard]] int InstallInitPre(HWND window, LPCWSTR installFolder) override;
  [[nodiscard]] int InstallInitPost(HWND window, LPCWSTR installFolder) override;
  [[nodiscard]] int InstallExitPre(HWND window, LPCWSTR installFolder, WORD failedFolders, WORD failedFiles,
                                   WORD failedKeys, WORD failedValues, WORD failedShortcuts) override;
  [[nodiscard]] int InstallExitPost(HWND window, LPCWSTR installFolder, WORD failedFolders, WORD failedFiles,
                                    WORD failedKeys, WORD failedValues, WORD failedShortcuts) override;
  [[nodiscard]] int UninstallInitPre(HWND window, LPCWSTR installFolder) override;
  [[nodiscard]] int UninstallInitPost(HWND window, LPCWSTR installFolder) override;
  [[nodiscard]] int UninstallExitPre(HWND window) override;
  [[nodiscard]] int UninstallExitPost(HWND window) override;
  void DeleteSettings(HWND window, LPCWSTR installFolder) override;

  void DeleteOtherTranslations(HWND dialog) override;
  void SaveLanguageChoice(HWND dialog) override;
  void FillLanguageList(HWND dialog) override;

  // Loads the setup picture from the graphics library of the screen's resolution.
  [[nodiscard]] bool LoadSetupBitmap(HWND window, LPCWSTR installFolder);
  void FreeSetupBitmap();

  [[nodiscard]] const CTodayItemSwitch& TodayItem() const { return m_TodayItem; }

 private:
  // False (and the reason shown) when the device is not of the platform type the suite is for.
  [[nodiscard]] bool CheckPlatform(HWND window);
  void BroadcastShutdownTwice();
  // Starts the updater beside the installation with the switch, not waiting for it.
  void RunUpdaterCommand(LPCWSTR installFolder, UpdaterSwitch command);

  CSetupPauses m_Pauses;
  CTodayItemSwitch m_TodayItem;
  HMODULE m_GraphicsLibrary = nullptr;
};
