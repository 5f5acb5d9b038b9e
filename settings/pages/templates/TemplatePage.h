// CTemplatePage: the template of one of a location's data sources (current conditions,
// forecast or historical data): the template file, picked from a menu of the installed
// templates, and the location code the template puts into its addresses, proposed from the
// template's location file. A test runs the template in the updater ("/templatetest"), which
// sends each trace line back to this page's window; the page lists them as they come.
#pragma once

#include <string>

#include "nvtexts/TextNames.h"
#include "settings/pages/OptionsPage.h"

class CWeatherForecast;

// A command whose identifier is this appends the text its lParam points to to the output.
#define TEMPLATE_PAGE_APPEND_COMMAND 74

class CTemplatePage : public COptionsPage {
 public:
  enum {
    kFileLabel = 0,
    kFileEdit = 1,
    kMenuButton = 2,
    kCodeLabel = 3,
    kCodeEdit = 4,
    kTestButton = 5,
    kOutputList = 6,
    kSlots = 7,
  };

  CTemplatePage();

  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return kSlots - 1; }
  int GetTabTitleId(int) override { return kTextTemplate; }
  int GetControlSlotCount() override { return kSlots; }
  void InitFromParent() override;
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool PreFilterCommand(HWND window, WPARAM wParam, LPARAM lParam) override;
  bool OnCopyData(HWND window, WPARAM wParam, LPARAM lParam) override;

  void ShowTemplateMenu();
  // A choice of the template menu (its command identifier); false when its file is not found.
  bool ChooseTemplate(int id);
  void RunTemplateTest();

  [[nodiscard]] CWeatherForecast* GetLocation() const { return m_Location; }
  [[nodiscard]] int GetKind() const { return m_Kind; }
  // The command line the last test started the updater with (empty before one).
  [[nodiscard]] const std::u16string& GetLastTestCommandLine() const {
    return m_LastTestCommandLine;
  }

 private:
  // The index of the kind's template file value; its code value follows it.
  [[nodiscard]] int FileValueIndex() const;
  void ProposeInitialValues();
  void ProposeCodeFromLocationFile(const std::u16string& templatePath);
  // The template's location file (beside it, its last "f" an "l"); empty when it has none.
  [[nodiscard]] static std::u16string LocationFileOf(const std::u16string& templatePath);
  // The location's position in the form the template's location file asks for; empty when the
  // file asks for no position or the location has none.
  [[nodiscard]] std::u16string PositionAskedFor(const std::u16string& templatePath) const;
  // The second code of the first station that has one; empty when none has.
  [[nodiscard]] std::u16string FirstSynopCode() const;

  CWeatherForecast* m_Location;
  int m_Kind;
  std::u16string m_TemplateFile;
  std::u16string m_LocationCode;
  std::u16string m_LastTestCommandLine;
};
