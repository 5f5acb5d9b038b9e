// The downloads of one updater run that stored nothing, gathered while the run goes on, so that
// the person hears of every one of them in a single notification at its end rather than of the
// first alone. The download threads note and withdraw failures at once, hence the lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/signalling/Guarded.h"
#include "platform/base/types.h"

class CDownloadFailures {
 public:
  // The most failures the notification names; beyond them it gives their number.
  static constexpr size_t kMostNamed = 4;

  // Notes what failed ("Forecast for London (UKXX0085)"); the same failure noted again counts
  // once, where it was first noted.
  void Note(const std::u16string& what);
  // A download that failed and then stored after all (another source, another try) is no failure.
  void Withdraw(const std::u16string& what);
  // The failures in the order they were noted; the gathering starts afresh.
  [[nodiscard]] std::vector<std::u16string> Take();

  // The notification's text under the heading ("Download failed"): one failure on the heading's
  // line as "heading: what"; several as "heading (n):" and one line each, and beyond kMostNamed
  // the first few and the line of moreFormat ("and %d more") with the number left out.
  [[nodiscard]] static std::u16string Compose(LPCWSTR heading, const std::vector<std::u16string>& failures,
                                              LPCWSTR moreFormat);

  // What a notification's text (as Compose made it, in the same language) tells: the failures it
  // names and how many more it only counts. Nothing when the text is no such notification.
  struct Told {
    std::vector<std::u16string> named;
    int unnamed = 0;
  };
  [[nodiscard]] static std::optional<Told> Read(LPCWSTR heading, const std::u16string& text,
                                                LPCWSTR moreFormat);
  // The text of what is still told: as Compose, the failures only counted kept as a count.
  // Empty when nothing is left.
  [[nodiscard]] static std::u16string Retell(LPCWSTR heading, const Told& told, LPCWSTR moreFormat);

 private:
  CGuarded<std::vector<std::u16string>> m_Failures;
};
