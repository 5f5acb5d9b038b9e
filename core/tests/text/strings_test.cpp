// SharedString, CShortString, CAutoLock and CWndProcNestingGuard.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/signalling/AutoLock.h"
#include "core/signalling/WndProcNestingGuard.h"
#include "core/text/SharedString.h"
#include "core/text/ShortString.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// The buffer header sits before the text: reference count, then length.
int CountOf(const SharedString& s) { return reinterpret_cast<const int*>(s.GetText())[-2]; }
// Reads the length kept in the header, so a test can catch an operation that changes the text but
// leaves the stored length stale.
int StoredLength(const SharedString& s) { return reinterpret_cast<const int*>(s.GetText())[-1]; }

// Builds the copy from the string's own length instead of stopping at the first NUL, so text with
// a NUL inside compares in full.
std::u16string Text(const SharedString& s) {
  return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength()));
}

// Every empty string points at the one shared empty buffer.
LPCWSTR EmptyBufferText() {
  // The static object outlives the call, so the returned pointer stays usable and each call gives
  // the same one.
  static SharedString empty;
  return empty.GetText();
}

// The range is half-open: the first byte past the object counts as outside. The CShortString tests
// use this to tell text stored inside the object from text on the heap.
bool IsInside(const void* p, const void* object, size_t size) {
  const char* c = static_cast<const char*>(p);
  const char* o = static_cast<const char*>(object);
  return c >= o && c < o + size;
}

}  // namespace

TEST(SharedString, NewBufferHasCountOneLengthAndTerminator) {
  SharedString s(u"abc");
  EXPECT_EQ(CountOf(s), 1);
  EXPECT_EQ(StoredLength(s), 3);
  EXPECT_EQ(s.GetText()[3], 0);
  EXPECT_EQ(Text(s), u"abc");

  SharedString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetText(), EmptyBufferText());
  EXPECT_EQ(empty.GetText()[0], 0);
  // Copies of the empty string are never counted.
  SharedString copy(empty);
  // The static in EmptyBufferText, empty and copy are all alive here, yet the count is still 0.
  EXPECT_EQ(CountOf(empty), 0);
}

TEST(SharedString, TrimCases) {
  // The columns are the input, then the results of Trim, TrimStart and TrimEnd. An all-blank input
  // must come out empty from all three.
  struct Case {
    const char16_t* in;
    const char16_t* trimmed;
    const char16_t* start;
    const char16_t* end;
  } cases[] = {
      {u"  a", u"a", u"a", u"  a"},
      {u"a  ", u"a", u"a  ", u"a"},
      {u"   ", u"", u"", u""},
      {u"\t a b\r\n", u"a b", u"a b\r\n", u"\t a b"},
      {u"\x3000x\x3000", u"x", u"x\x3000", u"\x3000x"},  // ideographic space
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    // Trimming works in place, so each variant needs its own string.
    SharedString both(c.in), start(c.in), end(c.in);
    both.Trim();
    start.TrimStart();
    end.TrimEnd();
    EXPECT_EQ(Text(both), std::u16string(c.trimmed));
    EXPECT_EQ(Text(start), std::u16string(c.start));
    EXPECT_EQ(Text(end), std::u16string(c.end));
    // Pointers are listed because copying the strings into the list would add references.
    // Comparing with wcslen works since no case has a NUL inside its text.
    for (SharedString* s : {&both, &start, &end}) {
      EXPECT_EQ(StoredLength(*s), static_cast<int>(wcslen(s->GetText())));
      // Text trimmed down to nothing must go back to the shared empty buffer, not keep a private
      // one of length 0.
      if (s->IsEmpty()) {
        EXPECT_EQ(s->GetText(), EmptyBufferText());
      }
    }
  }
}

TEST(SharedString, TrimWithoutWhiteSpaceKeepsTheSharedBuffer) {
  SharedString a(u"abc");
  SharedString b(a);
  // With nothing to remove, Trim must not detach: b keeps the same pointer and the count stays 2.
  b.Trim();
  EXPECT_EQ(b.GetText(), a.GetText());
  EXPECT_EQ(CountOf(a), 2);
}

TEST(SharedString, Truncate) {
  SharedString s(u"abcdef");
  LPCWSTR before = s.GetText();
  // Negative lengths and lengths at or past the current 6 are ignored. The unchanged pointer shows
  // that no new buffer was made either.
  for (int n : {-1, -5, 6, 7}) {
    s.Truncate(n);
    EXPECT_EQ(s.GetText(), before) << n;
    EXPECT_EQ(Text(s), u"abcdef");
  }
  // With a second owner, cutting s to 2 characters must give s its own buffer. The other owner
  // keeps all 6 characters and its count falls from 2 to 1.
  SharedString shared(s);
  s.Truncate(2);
  EXPECT_EQ(Text(s), u"ab");
  EXPECT_EQ(StoredLength(s), 2);
  EXPECT_EQ(Text(shared), u"abcdef");
  EXPECT_EQ(CountOf(shared), 1);
  s.Truncate(0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetText(), EmptyBufferText());
}

TEST(SharedString, AppendOntoEmptyGivesAFreshBuffer) {
  SharedString source(u"xyz");
  SharedString s;
  // Append receives only a character pointer, so even an empty target copies the text instead of
  // sharing the source's buffer; both counts stay 1.
  s.Append(source.GetText());
  EXPECT_NE(s.GetText(), source.GetText());
  EXPECT_EQ(CountOf(s), 1);
  EXPECT_EQ(CountOf(source), 1);
  EXPECT_EQ(Text(s), u"xyz");

  LPCWSTR before = s.GetText();
  // A zero length, an empty text with length -1 and a null pointer with a positive length all
  // leave the buffer untouched.
  s.Append(u"abc", 0);
  EXPECT_EQ(s.GetText(), before);
  s.Append(u"", -1);
  EXPECT_EQ(s.GetText(), before);
  s.Append(nullptr, 3);
  EXPECT_EQ(s.GetText(), before);

  // Only the first 2 of the 5 characters are taken, so the length goes from 3 to 5.
  s.Append(u"12345", 2);
  EXPECT_EQ(Text(s), u"xyz12");
  EXPECT_EQ(StoredLength(s), 5);
}

TEST(SharedString, AppendDoesNotChangeOtherSharers) {
  SharedString a(u"ab");
  SharedString b(a);
  b.Append(u"c");
  EXPECT_EQ(Text(a), u"ab");
  EXPECT_EQ(Text(b), u"abc");
  EXPECT_EQ(CountOf(a), 1);
  EXPECT_EQ(CountOf(b), 1);
  // Appending a string's own text to itself.
  b.Append(b.GetText());
  // The source pointer lay in the very buffer being replaced, so the old text has to stay readable
  // until it has been copied: 3 + 3 characters.
  EXPECT_EQ(Text(b), u"abcabc");
}

TEST(SharedString, ShareCountsOnlyRealChanges) {
  SharedString a(u"text");
  SharedString b;
  b = a;
  EXPECT_EQ(CountOf(a), 2);
  b = a;  // already shares the buffer
  // Sharing a buffer already held must add no reference. An extra one would never be given back,
  // and the buffer would leak.
  b.Share(b);
  EXPECT_EQ(CountOf(a), 2);
  {
    SharedString c(b);
    EXPECT_EQ(CountOf(a), 3);
  }
  EXPECT_EQ(CountOf(a), 2);
  SharedString empty;
  // Taking on the empty string gives up b's reference to the text, so a is the sole owner again.
  b = empty;
  EXPECT_EQ(CountOf(a), 1);
  EXPECT_EQ(b.GetText(), EmptyBufferText());
  // Releasing the last reference leaves a valid empty string, not an unusable object.
  a.Release();
  EXPECT_TRUE(a.IsEmpty());
}

TEST(SharedString, SetAssignAndFormat) {
  SharedString s(u"old");
  // This second owner shows that Set moves s to another buffer instead of writing over the shared
  // one: keep ends as the only owner of the old text.
  SharedString keep(s);
  s.Set(u"new text");
  EXPECT_EQ(Text(s), u"new text");
  EXPECT_EQ(CountOf(keep), 1);
  s.Set(nullptr);
  EXPECT_EQ(s.GetText(), EmptyBufferText());

  SharedString t;
  // Assign returns the number of characters it stored, here 3 of the 6 available.
  EXPECT_EQ(t.Assign(u"abcdef", 3), 3);
  EXPECT_EQ(Text(t), u"abc");
  t.Release();
  EXPECT_EQ(t.Assign(u"abc", 0), 0);
  EXPECT_EQ(t.GetText(), EmptyBufferText());

  s.Format(u"%d-%s-%04X", 42, u"ab", 0xBEEFu);
  EXPECT_EQ(Text(s), u"42-ab-BEEF");
  s.Format(u"");
  EXPECT_EQ(s.GetText(), EmptyBufferText());
}

TEST(SharedString, FormatCutsLongOutputAtTheScratchSize) {
  std::u16string longText(3000, u'x');
  SharedString s;
  // The full output would be 1 + 3000 + 1 = 3002 characters. It is cut to 2047 plus the
  // terminator, so the closing bracket is lost and the last character kept, at index 2046, is an
  // x.
  s.Format(u"<%s>", longText.c_str());
  EXPECT_EQ(s.GetLength(), 2047);
  EXPECT_EQ(s.GetText()[0], u'<');
  EXPECT_EQ(s.GetText()[2046], u'x');
  EXPECT_EQ(s.GetText()[2047], 0);
}

TEST(SharedString, ConcatLeavesTheOriginalAndUsesStoredLengths) {
  SharedString a(u"ab");
  SharedString b;
  b.Assign(u"c\0d", 3);  // a stored NUL inside the text
  // The lengths add up to 2 + 3 = 5. Measuring b by its terminator would see 1 character and lose
  // the NUL and the d.
  SharedString c = a.Concat(b);
  EXPECT_EQ(Text(a), u"ab");
  EXPECT_EQ(c.GetLength(), 5);
  EXPECT_EQ(Text(c), std::u16string(u"abc\0d", 5));
  SharedString d = a.ConcatText(u"xy");
  EXPECT_EQ(Text(d), u"abxy");
  EXPECT_EQ(Text(a), u"ab");
  // Concatenating with an empty string shares the original.
  SharedString e = a.Concat(SharedString());
  EXPECT_EQ(e.GetText(), a.GetText());

  SharedString f(u"x");
  f.AppendString(SharedString());
  EXPECT_EQ(Text(f), u"x");
  // AppendString also goes by the stored length: 1 + 3 = 4 characters, NUL included.
  f.AppendString(b);
  EXPECT_EQ(Text(f), std::u16string(u"xc\0d", 4));
}

TEST(SharedString, AppendPath) {
  // A backslash is put between the two unless the folder is empty or already ends in one. An empty
  // part still gets the separator, so "\folder" becomes "\folder\".
  struct Case {
    const char16_t* folder;
    const char16_t* part;
    const char16_t* expected;
  } cases[] = {
      {u"\\", u"file.txt", u"\\file.txt"},
      {u"\\folder", u"file.txt", u"\\folder\\file.txt"},
      {u"\\folder\\", u"file.txt", u"\\folder\\file.txt"},
      {u"", u"file.txt", u"file.txt"},
      {u"\\folder", u"", u"\\folder\\"},
  };
  for (const Case& c : cases) {
    SharedString s(c.folder);
    s.AppendPath(SharedString(c.part));
    EXPECT_EQ(Text(s), std::u16string(c.expected))
        << std::string(c.folder, c.folder + wcslen(c.folder));
  }
  SharedString part(u"name");
  SharedString s(u"\\dir");
  s.AppendPath(part);
  EXPECT_EQ(CountOf(part), 1);  // the by-value copy was released
}

TEST(SharedString, MakeUnique) {
  SharedString a(u"abc");
  LPCWSTR alone = a.GetText();
  // A sole owner is already unique, so no copy is made and the pointer stays the same.
  a.MakeUnique();
  EXPECT_EQ(a.GetText(), alone);

  SharedString b(a);
  // Here the buffer has two owners, so b gets a copy and each buffer ends with a count of 1.
  b.MakeUnique();
  EXPECT_NE(b.GetText(), a.GetText());
  EXPECT_EQ(CountOf(a), 1);
  EXPECT_EQ(CountOf(b), 1);
  EXPECT_EQ(Text(b), u"abc");
}

TEST(SharedString, CopiesReleasedOnManyThreadsKeepTheCountRight) {
  SharedString original(u"shared text");
  std::vector<std::thread> threads;
  // Each pass adds two references to the same buffer and drops them again, on 8 threads at once.
  // If the count were not changed atomically, updates would be lost and it would drift from 1 or
  // reach 0 while the text is in use.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&original] {
      for (int i = 0; i < 20000; ++i) {
        SharedString copy(original);
        SharedString other;
        other = copy;
      }
    });
  }
  // All threads must finish before the count is read and before original, which they hold by
  // reference, is destroyed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(CountOf(original), 1);
}

TEST(CShortString, InlineAndHeapBuffers) {
  CShortString s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(IsInside(s.GetText(), &s, sizeof s));

  // 31 and 32 sit on either side of the inline limit: 31 characters plus the terminator still fit
  // inside the object, 32 do not. A capacity of 0 goes with text set inline.
  std::u16string t31(31, u'a'), t32(32, u'b'), t40(40, u'c'), t10(10, u'd');
  s.Set(t31.c_str());
  EXPECT_TRUE(IsInside(s.GetText(), &s, sizeof s));
  EXPECT_EQ(s.GetCapacity(), 0);
  EXPECT_EQ(std::u16string(s.GetText()), t31);

  s.Set(t32.c_str());
  EXPECT_FALSE(IsInside(s.GetText(), &s, sizeof s));
  // A new heap buffer has room for the length plus 32, so 32 + 32 = 64.
  EXPECT_EQ(s.GetCapacity(), 64);
  EXPECT_EQ(s.GetLength(), 32);
  EXPECT_EQ(std::u16string(s.GetText()), t32);
  LPCWSTR heap = s.GetText();

  // 40 characters fit in the 64 already there, so the buffer is kept and the capacity does not
  // become 72.
  s.Set(t40.c_str());
  EXPECT_EQ(s.GetText(), heap);
  EXPECT_EQ(s.GetCapacity(), 64);
  EXPECT_EQ(std::u16string(s.GetText()), t40);

  // A short text moves back inside the object and the capacity drops to 0, so the saved heap
  // pointer must not be read from here on.
  s.Set(t10.c_str());
  EXPECT_TRUE(IsInside(s.GetText(), &s, sizeof s));
  EXPECT_EQ(s.GetCapacity(), 0);
  EXPECT_EQ(std::u16string(s.GetText()), t10);
}

TEST(CShortString, HeapReuseNeedsRoomForTheTerminator) {
  CShortString s;
  std::u16string t32(32, u'a'), t63(63, u'b'), t64(64, u'c');
  s.Set(t32.c_str());
  LPCWSTR heap = s.GetText();
  // 63 characters plus the terminator fill the 64 exactly. One more character needs 65, which
  // forces a new buffer of 64 + 32 = 96.
  s.Set(t63.c_str());
  EXPECT_EQ(s.GetText(), heap);
  EXPECT_EQ(s.GetCapacity(), 64);
  s.Set(t64.c_str());
  EXPECT_EQ(s.GetCapacity(), 96);
  EXPECT_EQ(std::u16string(s.GetText()), t64);
}

TEST(CShortString, AssignLengths) {
  struct Case {
    int length;
    const char16_t* expected;
  } cases[] = {{3, u"abc"}, {0, u""}, {-1, u"abcdef"}, {6, u"abcdef"}, {100, u"abcdef"}};
  // A negative length takes the whole text, and a length past the end, such as 100, stops at the
  // terminator.
  for (const Case& c : cases) {
    CShortString s;
    s.Assign(u"abcdef", c.length);
    EXPECT_EQ(std::u16string(s.GetText()), std::u16string(c.expected)) << c.length;
    EXPECT_EQ(s.GetLength(), static_cast<int>(wcslen(c.expected)));
  }
  CShortString s(u"x");
  // A null source clears the old text whatever the length says.
  s.Assign(nullptr, 4);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetText()[0], 0);
}

TEST(CShortString, ClearKeepsTheHeapBufferForReuse) {
  CShortString s;
  std::u16string t40(40, u'x'), t50(50, u'y');
  s.Set(t40.c_str());
  LPCWSTR heap = s.GetText();
  // Unlike setting a short text, Clear keeps the heap buffer and its capacity of 40 + 32 = 72
  // while the text itself is back inside the object. A non-zero capacity therefore does not prove
  // that the text is on the heap.
  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetText()[0], 0);
  EXPECT_TRUE(IsInside(s.GetText(), &s, sizeof s));
  EXPECT_EQ(s.GetCapacity(), 72);
  EXPECT_EQ(heap[0], 0);  // the heap buffer was zero-filled
  s.Set(t50.c_str());
  EXPECT_EQ(s.GetText(), heap);
  EXPECT_EQ(std::u16string(s.GetText()), t50);
}

TEST(CShortString, Format) {
  CShortString s;
  // The value is above the signed 32-bit maximum, so it prints correctly only if treated as
  // unsigned.
  s.Format(u"%s=%lu", u"count", static_cast<DWORD>(4000000000u));
  EXPECT_EQ(std::u16string(s.GetText()), u"count=4000000000");
  std::u16string longText(5000, u'z');
  // The output is cut at 2047 characters first, and the capacity is then worked out from the cut
  // length.
  s.Format(u"%s", longText.c_str());
  EXPECT_EQ(s.GetLength(), 2047);
  EXPECT_EQ(s.GetCapacity(), 2047 + 32);
  EXPECT_EQ(s.GetText()[2047], 0);
}

// Tried here, in a binary linking only core and the platform, so that core keeps linking alone.
TEST(SharedString, RightKeepsTheTailAndGetAtIsBounded) {
  SharedString five(u"abcde");
  five.Right(3);
  EXPECT_EQ(std::u16string(five.GetText()), u"cde");
  EXPECT_EQ(five.GetLength(), 3);

  SharedString three(u"abc");
  // A count equal to or above the length keeps the whole text; 0 empties it.
  three.Right(3);
  EXPECT_EQ(std::u16string(three.GetText()), u"abc");
  three.Right(7);
  EXPECT_EQ(std::u16string(three.GetText()), u"abc");
  three.Right(0);
  EXPECT_TRUE(three.IsEmpty());

  // A shared buffer is not changed under the other owner.
  SharedString original(u"weather");
  SharedString copy(original);
  copy.Right(2);
  EXPECT_EQ(std::u16string(copy.GetText()), u"er");
  EXPECT_EQ(std::u16string(original.GetText()), u"weather");

  EXPECT_EQ(original.GetAt(0), u'w');
  EXPECT_EQ(original.GetAt(6), u'r');
  // Index 7 equals the length, so it is the first one out of range. Out-of-range indexes on either
  // side give 0.
  EXPECT_EQ(original.GetAt(7), 0);
  EXPECT_EQ(original.GetAt(-1), 0);
  EXPECT_EQ(SharedString().GetAt(0), 0);
}

TEST(CShortString, AppendMovesToTheHeapWithRoomToSpareAndReusesIt) {
  CShortString text(u"0123456789012345678901234");  // 25 characters, inline
  EXPECT_EQ(text.GetCapacity(), 0);
  // 25 + 10 = 35 characters no longer fit inline, so a heap buffer of 35 + 32 = 67 is made.
  text.Append(u"abcdefghij");
  EXPECT_EQ(text.GetLength(), 35);
  EXPECT_EQ(text.GetCapacity(), 67);
  EXPECT_EQ(std::u16string(text.GetText()), u"0123456789012345678901234abcdefghij");

  // Room for the new length + 4: the buffer is reused.
  text.Append(u"0123456789012345678901234567");  // 63 characters, 67 >= 63 + 4
  EXPECT_EQ(text.GetLength(), 63);
  EXPECT_EQ(text.GetCapacity(), 67);
  // Not enough room any more: a new buffer of length + 32.
  text.Append(u"x");
  // 64 + 4 = 68 is more than 67. Append asks for more slack than Set, which reuses a buffer as
  // soon as the text and its terminator fit.
  EXPECT_EQ(text.GetLength(), 64);
  EXPECT_EQ(text.GetCapacity(), 96);

  CShortString small(u"ab");
  small.Append(u"cd");
  EXPECT_EQ(std::u16string(small.GetText()), u"abcd");
  EXPECT_EQ(small.GetCapacity(), 0);
  small.Append(nullptr);
  small.Append(u"");
  EXPECT_EQ(small.GetLength(), 4);
}

TEST(CShortString, TrimUpperAndCopies) {
  CShortString text(u"  ab  ");
  text.Trim();
  EXPECT_EQ(std::u16string(text.GetText()), u"ab");
  EXPECT_EQ(text.GetLength(), 2);

  CShortString blanks(u" \t \r\n");
  blanks.Trim();
  EXPECT_EQ(blanks.GetLength(), 0);

  // A long text trimmed below 32 characters comes back inside the object.
  CShortString longText(u"   0123456789012345678901234567890123456789   ");
  longText.Trim();
  EXPECT_EQ(std::u16string(longText.GetText()), u"0123456789012345678901234567890123456789");
  CShortString shortened(u"                                    abc");
  shortened.Trim();
  EXPECT_EQ(std::u16string(shortened.GetText()), u"abc");
  EXPECT_EQ(shortened.GetCapacity(), 0);

  CShortString mixed(u"Zürich 3a");
  // The ü must change too, so upper-casing limited to ASCII letters would fail here.
  mixed.MakeUpper();
  EXPECT_EQ(std::u16string(mixed.GetText()), u"ZÜRICH 3A");

  // The caller owns the returned array and must free it with delete[]; the same holds for ToAnsi
  // below. ASSERT_NE ends the test before a null pointer could be read.
  WCHAR* duplicate = mixed.Duplicate();
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(std::u16string(duplicate), u"ZÜRICH 3A");
  delete[] duplicate;

  char* ansi = mixed.ToAnsi();
  ASSERT_NE(ansi, nullptr);
  EXPECT_STREQ(ansi, "Z\xDCRICH 3A");  // Windows-1252
  delete[] ansi;
}

TEST(CShortString, AssignAnsiStopsAtTheCountAndAtTheTerminator) {
  CShortString text;
  // The count is in bytes: 4 bytes give 4 characters, with byte E9 becoming é.
  text.AssignAnsi("caf\xE9 au lait", 4);
  EXPECT_EQ(std::u16string(text.GetText()), u"café");
  text.AssignAnsi("short", 50);
  EXPECT_EQ(std::u16string(text.GetText()), u"short");
  text.AssignAnsi("whole text", -1);
  EXPECT_EQ(std::u16string(text.GetText()), u"whole text");

  std::string longBytes(40, 'x');
  text.AssignAnsi(longBytes.c_str(), -1);
  EXPECT_EQ(text.GetLength(), 40);
  EXPECT_EQ(text.GetCapacity(), 72);
  // The heap buffer is reused while it is larger than the length, and dropped for a short text.
  text.AssignAnsi(longBytes.c_str(), 60);
  EXPECT_EQ(text.GetCapacity(), 72);
  text.AssignAnsi("tiny", -1);
  EXPECT_EQ(text.GetCapacity(), 0);
  EXPECT_EQ(std::u16string(text.GetText()), u"tiny");
  text.AssignAnsi(nullptr, 3);
  EXPECT_EQ(text.GetLength(), 0);
}

TEST(CAutoLock, HoldsTheSectionForItsScope) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  // The probe needs a second thread because a critical section lets its owner enter again, so
  // trying from the test's own thread would succeed even while it is locked. A successful probe
  // leaves the section at once.
  auto otherThreadCanEnter = [&cs] {
    bool entered = false;
    std::thread t([&] {
      entered = TryEnterCriticalSection(&cs) != FALSE;
      if (entered) LeaveCriticalSection(&cs);
    });
    // Joining completes the write to entered before it is read.
    t.join();
    return entered;
  };
  {
    CAutoLock lock(&cs);
    EXPECT_FALSE(otherThreadCanEnter());
    {
      CAutoLock again(&cs);  // re-entrant
    }
    // The inner guard undid only its own entry, so the outer one still holds the section.
    EXPECT_FALSE(otherThreadCanEnter());
  }
  EXPECT_TRUE(otherThreadCanEnter());
  {
    // With false the constructor does not enter, and the destructor must then not leave either,
    // since leaving a section the thread does not own corrupts its state.
    CAutoLock notTaken(&cs, false);
    EXPECT_TRUE(otherThreadCanEnter());
  }
  EXPECT_TRUE(otherThreadCanEnter());
  DeleteCriticalSection(&cs);
}

TEST(CWndProcNestingGuard, CountsNesting) {
  // The count belongs to the class and is read without an object, so a guard still alive elsewhere
  // could upset this starting value. Each constructor adds one and each destructor takes one away.
  EXPECT_EQ(CWndProcNestingGuard::GetCount(), 0);
  {
    CWndProcNestingGuard outer;
    EXPECT_EQ(CWndProcNestingGuard::GetCount(), 1);
    {
      CWndProcNestingGuard inner;
      EXPECT_EQ(CWndProcNestingGuard::GetCount(), 2);
    }
    EXPECT_EQ(CWndProcNestingGuard::GetCount(), 1);
  }
  EXPECT_EQ(CWndProcNestingGuard::GetCount(), 0);
}
