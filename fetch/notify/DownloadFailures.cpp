#include "fetch/notify/DownloadFailures.h"

#include <algorithm>

#include "core/text/SharedString.h"

void CDownloadFailures::Note(const std::u16string& what) {
  if (what.empty()) return;
  auto failures = m_Failures.Lock();
  if (std::find(failures->begin(), failures->end(), what) == failures->end()) failures->push_back(what);
}

void CDownloadFailures::Withdraw(const std::u16string& what) {
  auto failures = m_Failures.Lock();
  failures->erase(std::remove(failures->begin(), failures->end(), what), failures->end());
}

std::vector<std::u16string> CDownloadFailures::Take() {
  auto failures = m_Failures.Lock();
  std::vector<std::u16string> taken;
  taken.swap(*failures);
  return taken;
}

std::u16string CDownloadFailures::Compose(LPCWSTR heading, const std::vector<std::u16string>& failures,
                                          LPCWSTR moreFormat) {
  const std::u16string head = heading ? heading : u"";
  if (failures.empty()) return std::u16string();
  if (failures.size() == 1) return head + u": " + failures.front();
  SharedString counted;
  counted.Format(u"%s (%d):", head.c_str(), (int)failures.size());
  std::u16string text = counted.GetText();
  // Past the most named, one line of those names gives way to the number of the rest.
  const size_t named = failures.size() <= kMostNamed ? failures.size() : kMostNamed - 1;
  for (size_t i = 0; i < named; ++i) text += u"\n" + failures[i];
  if (named < failures.size()) {
    SharedString more;
    more.Format(moreFormat ? moreFormat : u"", (int)(failures.size() - named));
    text += u"\n";
    text += more.GetText();
  }
  return text;
}
