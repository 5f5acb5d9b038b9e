// The standard control classes serve every instance of the program (CS_GLOBALCLASS), as the
// handheld's system classes do; registering them once per program is enough.
#include "platform/controls/standard_controls.h"

#include <mutex>

#include "platform/controls/button_control.h"
#include "platform/controls/combobox_control.h"
#include "platform/controls/edit_control.h"
#include "platform/controls/listbox_control.h"
#include "platform/controls/listview_control.h"
#include "platform/controls/tab_control.h"
#include "platform/controls/updown_control.h"
#include "platform/controls/static_control.h"

namespace nvctl {

void RegisterStandardControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    StaticControl::Register();
    ButtonControl::Register();
    EditControl::Register();
    TabControl::Register();
    UpDownControl::Register();
    // The controls that show rows.
    ListboxControl::Register();
    ComboboxControl::Register();
    ListviewControl::Register();
  });
}

}  // namespace nvctl
