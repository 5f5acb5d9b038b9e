/*
 * Gathers failure names under a lock and lays them out as one notification text that can be taken
 * apart again. Note and Withdraw edit the list while downloads run, and Take empties it for
 * Compose. Once such a text is stored, Read recovers its names and count, the caller drops a name,
 * and Retell writes what is left. Compose, Read and Retell share one text layout, so a change to
 * one must be made in the others.
 */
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
  // The swap hands over the list and leaves an empty one while the lock is held, so a failure
  // noted by another thread lands either in this batch or in the next.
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
  // Six failures give "heading (6):", three names and "and 3 more"; four are all named, because
  // the count line would save no room.
  for (size_t i = 0; i < named; ++i) text += u"\n" + failures[i];
  if (named < failures.size()) {
    SharedString more;
    more.Format(moreFormat ? moreFormat : u"", (int)(failures.size() - named));
    text += u"\n";
    text += more.GetText();
  }
  return text;
}

namespace {

// The count of a line made from moreFormat ("and %d more"); -1 when the line is no such line.
int CountOfMoreLine(const std::u16string& line, LPCWSTR moreFormat) {
  const std::u16string format = moreFormat ? moreFormat : u"";
  const size_t at = format.find(u"%d");
  if (at == std::u16string::npos) return -1;
  const std::u16string before = format.substr(0, at), after = format.substr(at + 2);
  // The line must be longer than the fixed words together, which leaves at least one character for
  // the number: "and 3 more" passes, "and  more" does not.
  if (line.size() <= before.size() + after.size() || line.compare(0, before.size(), before) != 0 ||
      line.compare(line.size() - after.size(), after.size(), after) != 0)
    return -1;
  const std::u16string digits = line.substr(before.size(), line.size() - before.size() - after.size());
  int count = 0;
  for (char16_t c : digits) {
    // The limit is tested before the multiplication, so a long row of digits is refused before it
    // can overflow the int.
    if (c < u'0' || c > u'9' || count > 100000) return -1;
    count = count * 10 + (c - u'0');
  }
  return count;
}

}  // namespace

std::optional<CDownloadFailures::Told> CDownloadFailures::Read(LPCWSTR heading, const std::u16string& text,
                                                               LPCWSTR moreFormat) {
  const std::u16string head = heading ? heading : u"";
  // An empty heading would match the start of every text, so it is refused first.
  if (head.empty() || text.compare(0, head.size(), head) != 0) return std::nullopt;
  Told told;
  const std::u16string rest = text.substr(head.size());
  if (rest.compare(0, 2, u": ") == 0 && rest.find(u'\n') == std::u16string::npos) {
    told.named.push_back(rest.substr(2));
    return told;
  }
  // "heading (n):" and a line for each.
  const size_t lineEnd = rest.find(u'\n');
  if (rest.compare(0, 2, u" (") != 0 || lineEnd == std::u16string::npos || lineEnd < 4 ||
      rest.compare(lineEnd - 2, 2, u"):") != 0)
    return std::nullopt;
  for (size_t at = lineEnd + 1; at <= rest.size();) {
    const size_t next = std::min(rest.find(u'\n', at), rest.size());
    const std::u16string line = rest.substr(at, next - at);
    // Only the last line can be the count line; the same words further up are taken as a name.
    const int more = next == rest.size() ? CountOfMoreLine(line, moreFormat) : -1;
    if (more >= 0) told.unnamed = more;
    else if (!line.empty()) told.named.push_back(line);
    at = next + 1;
  }
  return told;
}

std::u16string CDownloadFailures::Retell(LPCWSTR heading, const Told& told, LPCWSTR moreFormat) {
  // Compose counts names alone, so it serves only when nothing is left unnamed. Two names with
  // three unnamed become "heading (5):", the two names and "and 3 more".
  if (told.unnamed <= 0) return Compose(heading, told.named, moreFormat);
  SharedString counted;
  counted.Format(u"%s (%d):", heading ? heading : u"", (int)told.named.size() + told.unnamed);
  std::u16string text = counted.GetText();
  for (const std::u16string& name : told.named) text += u"\n" + name;
  SharedString more;
  more.Format(moreFormat ? moreFormat : u"", told.unnamed);
  return text + u"\n" + more.GetText();
}
