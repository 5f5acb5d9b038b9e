// The predefined dialog class "Dialog": the class of every dialog whose template names none,
// with DefDlgProcW as its window procedure and DLGWINDOWEXTRA window bytes. Registered once per
// program, on first use, for every instance.
#pragma once

namespace nvdlg {

void EnsureDialogClass();
inline constexpr char16_t kDialogClassName[] = u"Dialog";

}  // namespace nvdlg
