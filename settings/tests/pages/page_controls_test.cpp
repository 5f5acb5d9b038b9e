// The controls a page makes and the readers that tell whether a value changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/controls/listview.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "settings/pages/OptionsPage.h"

namespace {

using nvtest::UiThread;

// Builds a one-tab page with an edit box, two drop-down lists, a list view and a check row, then
// drives it through the page's own calls on the window thread. These numbers are the slots by
// which the page finds its controls; kSlots must stay last, as it gives the slot count and the
// tab's last slot. The value readers compare a control with the caller's variable and update it,
// so each check depends on what the previous read left there. Every test gets a fresh page from
// the fixture. The byte-size test at the end needs no page.
enum { kEdit, kCombo, kSortedCombo, kList, kCheck, kSlots };

// One tab holding a control of each kind the tests read.
class ControlsPage : public COptionsPage {
 public:
  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return kSlots - 1; }
  int GetTabTitleId(int) override { return 0; }
  int GetControlSlotCount() override { return kSlots; }
  void CreateTabControls(HWND host) override {
    int y = 4;
    y += AddEdit(host, kEdit, u"", 4, y, 80, 18, 0);
    const int items[] = {1, 2, 3};
    // The selection passed equals the item count, one past the last index 2, so the list starts
    // with nothing selected. The result is added to y to place the next control below.
    y += AddCombo(host, kCombo, items, 3, 3, 80, y, false);
    y += AddCombo(host, kSortedCombo, nullptr, 0, 0, 80, y, true);
    AddListView(host, kList, nullptr, 0, false, true, false, 4, y, 150, 80, -1);
    // The list view is 80 high, so this leaves a gap of 4 before the check row.
    y += 84;
    (void)AddCheckRow(host, kCheck, 30410, true, y);
  }
  bool Apply() override { return true; }
};

class PageControls : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.Run([&] {
      page_ = std::make_unique<ControlsPage>();
      ASSERT_TRUE(page_->Create(ui_.Main(), u"Controls Page", nullptr, nullptr, nullptr, 0, 0, 240, 260));
    });
  }
  void TearDown() override {
    // Windows have to be destroyed on the thread that made them, so the page goes here and not
    // with the fixture's members on the test's thread.
    ui_.Run([&] { page_.reset(); });
  }
  UiThread ui_;
  std::unique_ptr<ControlsPage> page_;
};

}  // namespace

TEST_F(PageControls, EditReadersTellOnlyChanges) {
  ui_.Run([&] {
    using Read = ControlsPage::EditNumber;
    int number = 7;
    EXPECT_EQ(page_->ReadEditInt(kEdit, &number, 0, 100), Read::kUnchanged)
        << "an empty box keeps the value";
    EXPECT_EQ(number, 7);
    page_->SetControlText(kEdit, u"12");
    EXPECT_EQ(page_->ReadEditInt(kEdit, &number, 0, 100), Read::kChanged);
    EXPECT_EQ(number, 12);
    // The same text is no change now, because the read before stored 12 in the variable.
    EXPECT_EQ(page_->ReadEditInt(kEdit, &number, 0, 100), Read::kUnchanged);
    // A number beyond the range, or beyond what an int holds, is told as outside, with the
    // range's nearer end, never wrapped into it.
    const struct {
      // 4294967297 is 2^32 + 1: cut to 32 bits it would be 1 and pass as within 0 to 100. The
      // nearer ends alternate, so a number left over from the previous case can't match.
      const char16_t* text;
      int nearer;
    } outside[] = {{u"101", 100}, {u"-1", 0}, {u"4294967297", 100}, {u"-4294967297", 0}};
    for (const auto& c : outside) {
      page_->SetControlText(kEdit, c.text);
      EXPECT_EQ(page_->ReadEditInt(kEdit, &number, 0, 100), Read::kOutside) << nvtext::ToUtf8(c.text);
      EXPECT_EQ(number, c.nearer) << nvtext::ToUtf8(c.text);
    }

    const struct {
      const char16_t* text;
      bool changed;
    } cases[] = {{u"1.004", false}, {u"1.0", false}, {u"1.006", true}, {u"0.995", false}};
    // At two decimals a difference of 0.004 or 0.005 is no change, while 0.006 is.
    for (const auto& c : cases) {
      // Set anew for each case, since a changed read such as 1.006 would otherwise shift the start
      // of the next.
      float value = 1.0f;
      page_->SetControlText(kEdit, c.text);
      EXPECT_EQ(page_->ReadEditFloat(kEdit, &value, 2, -10.0, 10.0) == ControlsPage::EditNumber::kChanged,
                c.changed)
          << nvtext::ToUtf8(c.text);
    }

    WCHAR text[1024] = u"old";
    page_->SetControlText(kEdit, u"new");
    EXPECT_TRUE(page_->ReadEditText(kEdit, text));
    EXPECT_EQ(std::u16string(text), u"new");
    EXPECT_FALSE(page_->ReadEditText(kEdit, text));
    int missing = 3;
    EXPECT_EQ(page_->ReadEditInt(99, &missing, 0, 100), ControlsPage::EditNumber::kUnchanged)
        << "a slot without a control reads nothing";
  });
}

TEST_F(PageControls, DropDownListsKeepTheirItemsData) {
  ui_.Run([&] {
    EXPECT_EQ(page_->GetComboCount(kCombo), 3);
    EXPECT_EQ(page_->GetComboSel(kCombo), -1) << "a selection equal to the count selects nothing";
    // Matches the empty selection, so the reader has no change to tell; the later read of index 0
    // differs from it and does.
    int chosen = -1;
    EXPECT_FALSE(page_->ReadComboSel(kCombo, &chosen));

    for (const char16_t* name : {u"Sydney", u"London", u"New York"})
      (void)page_->AddComboItem(kSortedCombo, name, (std::u16string(u"code of ") + name).c_str());
    (void)page_->AddComboItem(kSortedCombo, u"Nowhere", nullptr);
    // Sorted, the items stand as London, New York, Nowhere, Sydney, so index 0 is the second one
    // added and index 2 the one without data.
    page_->SetComboSel(kSortedCombo, 0);
    EXPECT_EQ(std::u16string(page_->GetComboSelText(kSortedCombo)), u"London");
    EXPECT_EQ(std::u16string(page_->GetComboItemData(kSortedCombo, 0)), u"code of London");
    EXPECT_EQ(std::u16string(page_->GetComboItemData(kSortedCombo, 2)), u"") << "Nowhere has none";
    EXPECT_TRUE(page_->ReadComboSel(kSortedCombo, &chosen));
    EXPECT_EQ(chosen, 0);
    page_->ClearCombo(kSortedCombo);
    EXPECT_EQ(page_->GetComboCount(kSortedCombo), 0);
  });
}

TEST_F(PageControls, ListRowsMoveWithTheirSelection) {
  ui_.Run([&] {
    for (const char16_t* row : {u"a", u"b", u"c"}) (void)page_->AddListItem(kList, row, false, false);
    HWND list = page_->GetControl(kList);
    // Joins the first column of the three rows, so one short string shows the whole order.
    auto rows = [&] {
      std::string all;
      for (int i = 0; i < 3; ++i) {
        WCHAR text[16] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 16;
        SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)i, (LPARAM)&item);
        all += nvtext::ToUtf8(text);
      }
      return all;
    };
    page_->SelectListItem(kList, 0);
    page_->MoveListItem(kList, true);
    EXPECT_EQ(rows(), "abc") << "up on the first row";
    // False moves down: row 0 changes places with row 1, and the selection follows it to index 1.
    page_->MoveListItem(kList, false);
    EXPECT_EQ(rows(), "bac");
    EXPECT_EQ(page_->GetListSelection(kList), 1) << "the moved row stays selected";
    page_->SelectListItem(kList, 2);
    page_->MoveListItem(kList, false);
    EXPECT_EQ(rows(), "bac") << "down on the last row";
  });
}

TEST(PageControlsText, ByteSizesChangeUnitAtTheirLimits) {
  // A limit itself still belongs to the smaller unit: 102400 stays in bytes, and one more gives
  // 102401 / 1024 = 100.001 Kb. Likewise 1048576 is 1024.000 Kb and the next byte turns to Mb.
  const struct {
    long bytes;
    const char* text;
  } cases[] = {{102400, "102400 bytes"},
               {102401, "100.001 Kb"},
               {1048576, "1024.000 Kb"},
               {1048577, "1.000 Mb"}};
  for (const auto& c : cases) EXPECT_EQ(nvtext::ToUtf8(FormatByteSize(c.bytes)), c.text);
}
