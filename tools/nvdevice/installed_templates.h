// The templates an install laid into the device, remembered by content, so that a later install
// can tell a template the user changed (it differs from the copy last installed) from one it may
// replace. The record is HKEY_LOCAL_MACHINE "Platform\InstalledTemplates": a text value per
// template (its path below the installation folder) holding a hash of the copy installed.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/types.h"

namespace nvdevice {

class InstalledTemplates {
 public:
  // Whether a device path is a file of the installation's templates folder.
  [[nodiscard]] static bool IsTemplate(const std::u16string& devicePath);

  // Installs one template: the device's copy is replaced unless the user changed it; a changed
  // one is kept and the new template goes beside it as NAME.new, which *kept says. False with
  // the reason in *error when a copy fails.
  [[nodiscard]] bool Install(const std::filesystem::path& from, const std::u16string& devicePath,
                             bool* kept, std::string* error);

  // Whether removing the device's copy of an installed template would lose a user's work: it
  // differs from the copy installed, or no record tells what that was. False when it is gone.
  [[nodiscard]] bool Changed(const std::u16string& devicePath) const;

 private:
  [[nodiscard]] static std::string Hash(const std::string& path);
  [[nodiscard]] static std::u16string RecordName(const std::u16string& devicePath);
  [[nodiscard]] std::string Recorded(const std::u16string& devicePath) const;
  [[nodiscard]] bool Record(const std::u16string& devicePath, const std::string& hash) const;
};

}  // namespace nvdevice
