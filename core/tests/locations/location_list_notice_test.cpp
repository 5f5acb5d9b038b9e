// What the other programs hear of an edit of the stored location list: every edit that is kept
// tells them, whoever made it, and only once they can read it; an edit inside a larger change
// (the default locations, an import) is told after that change is kept, and not at all when it
// is dropped.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "core/locations/LocationListEdit.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/registry/change_group.h"

using namespace loctest;

namespace {

class ListNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterWindowMessages();
    for (int i = 0; i < 3; ++i) {
      const std::u16string code = i == 0 ? u"AA" : i == 1 ? u"BB" : u"CC";
      AddLocation(i + 1, code);
      PutString(Key(code), u"CityName", u"Name of " + code);
    }
    PutDword(NV_REGISTRY_KEY, u"HomeCity", 0);
    ASSERT_TRUE(receiver_.Window());
  }

  // The notices that reached the window up to now: a broadcast of our own sent after them
  // arrives after them.
  std::pair<size_t, size_t> Heard() {
    const size_t before = receiver_.Of(m_NV_Msg_UnloadDLLResources).size();
    BroadcastUnloadDLLResources();
    EXPECT_TRUE(sigtest::PumpUntil(
        [&] { return receiver_.Of(m_NV_Msg_UnloadDLLResources).size() > before; }));
    const size_t options = receiver_.Of(m_NV_Msg_OptionsChanged).size();
    const size_t home = receiver_.Of(m_NV_Msg_DefaultLocationChanged).size();
    const std::pair<size_t, size_t> heard{options - options_, home - home_};
    options_ = options;
    home_ = home;
    return heard;
  }

  sigtest::Receiver receiver_;
  size_t options_ = 0, home_ = 0;
};

}  // namespace

// Each kind of edit is told once it is kept; a change of the home location is told as such.
TEST_F(ListNotice, EveryKeptEditIsToldAndAHomeChangeAlsoAsOne) {
  struct Case {
    const char* what;
    std::function<ListEditResult()> edit;
    size_t options, home;
  };
  const Case cases[] = {
      {"move", [] { return MoveListedLocation(u"CC", true); }, 1, 0},
      {"enable", [] { return SetListedEnabled(u"BB", false); }, 1, 0},
      {"home", [] { return SetListedHome(u"CC"); }, 1, 1},
      {"the home location removed", [] { return RemoveListedLocation(u"CC", true); }, 1, 1},
      {"a code no longer listed", [] { return SetListedHome(u"CC"); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)c.edit();
    const auto heard = Heard();
    EXPECT_EQ(heard.first, c.options);
    EXPECT_EQ(heard.second, c.home);
  }
  std::u16string enabled;
  ASSERT_TRUE(RegReadUserString(nullptr, Key(u"BB").c_str(), u"AutoUpdate", &enabled));
  EXPECT_EQ(enabled, u"0");
}

// Edits inside a larger change are told once, after it is kept; a change that is dropped tells
// nothing, and a later edit is told again.
TEST_F(ListNotice, EditsInsideAChangeAreToldOnceAfterItIsKeptAndNotWhenItIsDropped) {
  {
    nvreg::ChangeGroup change;
    ASSERT_TRUE(change.IsOpen());
    ASSERT_EQ(MoveListedLocation(u"BB", false), ListEditResult::kDone);
    ASSERT_EQ(SetListedHome(u"BB"), ListEditResult::kDone);
    EXPECT_EQ(Heard(), std::make_pair(size_t{0}, size_t{0})) << "told before it can be read";
    ASSERT_EQ(change.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(Heard(), std::make_pair(size_t{1}, size_t{1}));
  {
    nvreg::ChangeGroup change;
    ASSERT_EQ(RemoveListedLocation(u"AA", true), ListEditResult::kDone);
  }  // abandoned
  EXPECT_EQ(Heard(), std::make_pair(size_t{0}, size_t{0}));
  EXPECT_EQ(FindStoredCityCode(u"AA"), 0);
  ASSERT_EQ(MoveListedLocation(u"AA", false), ListEditResult::kDone);
  EXPECT_EQ(Heard(), std::make_pair(size_t{1}, size_t{0}));
}
