#include "about/AboutProgram.h"

#include "about/AboutDialog.h"
#include "about/AboutTexts.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"

namespace {

// A running about screen is replaced by the new one; a recorded id that names no running
// about screen (by now perhaps another program) is left alone.
void TakeOverFromRunningInstance() {
  (void)TerminateRecordedProcess(NV_PROCID_ABOUT);
  (void)RecordProcessId(NV_PROCID_ABOUT);
}

}  // namespace

int RunAboutProgram(HINSTANCE instance) {
  SetSignallingProgram(NVProgram_About);
  TakeOverFromRunningInstance();
  DataPaths().Load(CDataPaths::kTakeDataPathAsStored);
  RegisterWindowMessages();
  DetectScreenDpi();
  InitImagingFactory();
  CAboutTexts texts;
  LoadAboutTexts(&texts, instance, GetGraphicsResourceDll());
  (void)RunAboutDialog(&texts);
  BroadcastOptionsChanged();
  ForgetProcessId(NV_PROCID_ABOUT);
  return 0;
}
