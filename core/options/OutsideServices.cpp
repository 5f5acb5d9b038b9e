// Reading an outside service's setting (see OutsideServices.h).
#include "core/options/OutsideServices.h"

#include <string>

#include "core/registry/Registry.h"

SharedString ReadOutsideServiceSetting(LPCWSTR setting, LPCWSTR builtIn) {
  SharedString server;
  std::u16string text;
  if (RegReadUserString(nullptr, NV_REGISTRY_KEY, setting, &text)) server.Set(text.c_str());
  server.Trim();
  if (server.IsEmpty()) server.Set(builtIn);
  int length = server.GetLength();
  while (length > 0 && server.GetAt(length - 1) == u'/') --length;
  server.Truncate(length);
  return server;
}
