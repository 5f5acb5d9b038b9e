// scanf-style reading of UTF-16 text: C's rules for white space, widths, scansets and counts,
// with the handheld's sizes (%ld is 32 bits) and narrow texts in the ANSI code page.
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/text_internal.h"
#include "platform/text/wtext.h"

namespace {

// Reads UTF-16 input under a scanf format and stores the fields through a va_list. Both entry
// points end in ScanCore, which walks the format once beside a single position in the input.
// ScanInteger, ScanDecimal and ParseScanSet work out what a field covers; StoreInteger and
// StoreText then write it in the size the format named. A pointer is taken from the argument list
// only for a field that matched and is not suppressed, so arguments stay in step with the format.
// The size prefix alone decides how many bytes are written, so it must fit the caller's variable.
enum class Size { None, HH, H, L, LL, LongDouble, J, Z, T, I, I32, I64 };

// Letters give 10 to 35 whatever the base; the caller's "< base" test rejects those too large, so
// 'g' (16) ends a hexadecimal number. 99 is above every base used here, so any other character,
// the terminator included, ends the digits.
int DigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// Reads an integer of the given base (0: as C's %i) from at most limit characters. Returns the
// characters used (0: no number). The value wraps like the handheld's runtime on overflow.
size_t ScanInteger(const WCHAR* in, size_t limit, int base, uint64_t& value) {
  size_t i = 0;
  bool negative = false;
  // The sign counts towards the width: "%2d" on "-12" reads "-1" and leaves the "2".
  if (i < limit && (in[i] == u'+' || in[i] == u'-')) {
    negative = in[i] == u'-';
    ++i;
  }
  // The prefix counts only with a hexadecimal digit behind it and inside the width. Otherwise just
  // the "0" is read and the scan stops at the 'x', as for "0xg" or for "%2x" on "0x1F".
  bool hexPrefix = i + 2 < limit && in[i] == u'0' &&
                   (in[i + 1] == u'x' || in[i + 1] == u'X') && iswxdigit(in[i + 2]);
  if (base == 0) {
    if (hexPrefix) {
      base = 16;
      i += 2;
    } else {
      // The leading 0 is not skipped, so "0" alone still has a digit. Under %i "010" gives 8,
      // while "08" gives 0 and leaves the "8".
      base = i < limit && in[i] == u'0' ? 8 : 10;
    }
  } else if (base == 16 && hexPrefix) {
    i += 2;
  }
  uint64_t acc = 0;
  size_t digits = 0;
  for (int d; i < limit && (d = DigitValue(in[i])) < base; ++i, ++digits) {
    acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  // A lone sign is no number: value stays untouched and the caller sees a mismatch.
  if (digits == 0) return 0;
  // Negating in unsigned arithmetic is defined for every acc. "-1" becomes all one bits, which
  // StoreInteger narrows to -1 in any signed size.
  value = negative ? 0 - acc : acc;
  return i;
}

// Narrowing keeps the low bits without a range check: 70000 under %hd stores 4464 where short has
// 16 bits.
void StoreInteger(void* p, Size size, uint64_t v) {
  switch (size) {
    case Size::HH: *static_cast<signed char*>(p) = static_cast<signed char>(v); break;
    case Size::H: *static_cast<short*>(p) = static_cast<short>(v); break;
    case Size::L:
    // Exactly 32 bits are written even where the platform's long has 64; a wider store would
    // overwrite whatever follows a LONG.
    case Size::I32: *static_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
    case Size::LL:
    case Size::I64:
    case Size::LongDouble: *static_cast<long long*>(p) = static_cast<long long>(v); break;
    case Size::J: *static_cast<intmax_t*>(p) = static_cast<intmax_t>(v); break;
    case Size::Z: *static_cast<size_t*>(p) = static_cast<size_t>(v); break;
    case Size::T: *static_cast<ptrdiff_t*>(p) = static_cast<ptrdiff_t>(v); break;
    case Size::I: *static_cast<intptr_t*>(p) = static_cast<intptr_t>(v); break;
    default: *static_cast<int*>(p) = static_cast<int>(v); break;
  }
}

// Stores n characters of text, and a terminator when terminate is set, as WCHARs or as
// Windows-1252 bytes.
void StoreText(void* p, bool narrow, const WCHAR* text, size_t n, bool terminate) {
  if (narrow) {
    char* out = static_cast<char*>(p);
    for (size_t i = 0; i < n; ++i) {
      int b = nvtext::detail::WideToAnsi(text[i]);
      out[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    // The terminator comes on top of the n characters, so a field of width n needs room for n + 1.
    if (terminate) out[n] = 0;
  } else {
    WCHAR* out = static_cast<WCHAR*>(p);
    for (size_t i = 0; i < n; ++i) out[i] = text[i];
    if (terminate) out[n] = 0;
  }
}

// The ranges are inclusive at both ends and may overlap; a single character is a range whose ends
// are equal.
struct ScanSet {
  bool negate = false;
  std::vector<std::pair<WCHAR, WCHAR>> ranges;

  bool Contains(WCHAR c) const {
    bool found = false;
    for (const auto& r : ranges) {
      if (c >= r.first && c <= r.second) {
        found = true;
        break;
      }
    }
    return found != negate;
  }
};

// Parses a scanset after its '['; returns the position after its ']', or null when the format
// ends first. A ']' right after '[' or "[^" is a member; "a-z" is a range (a reversed range is
// taken the right way round); a '-' first, last or right after a range is a member.
const WCHAR* ParseScanSet(const WCHAR* f, ScanSet& set) {
  if (*f == u'^') {
    set.negate = true;
    ++f;
  }
  bool first = true;
  bool havePrev = false;
  for (;;) {
    WCHAR c = *f;
    if (c == 0) return nullptr;
    if (c == u']' && !first) return f + 1;
    first = false;
    // A range replaces the single character stored just before it: 'a' goes in as {a, a} and "-z"
    // turns it into {a, z}. Clearing havePrev makes the second '-' in "a-c-e" a plain member.
    if (c == u'-' && havePrev && f[1] != u']' && f[1] != 0) {
      WCHAR lo = set.ranges.back().first;
      WCHAR hi = f[1];
      if (lo > hi) std::swap(lo, hi);
      set.ranges.back() = {lo, hi};
      havePrev = false;
      f += 2;
      continue;
    }
    set.ranges.push_back({c, c});
    havePrev = true;
    ++f;
  }
}

int ScanCore(const WCHAR* in, const WCHAR* format, va_list ap) {
  size_t pos = 0;
  int assigned = 0;
  // Kept apart from assigned because suppressed fields do not count there: "%*d %d" on "5" returns
  // 0, not -1.
  bool converted = false;  // a conversion has completed (assigned or not)
  // The input ended where a character was needed: EOF before the first conversion.
  auto inputFailure = [&] { return converted ? assigned : -1; };

  const WCHAR* f = format;
  while (*f) {
    // A run of white space in the format matches any amount in the input, even none, and so cannot
    // fail.
    if (iswspace(*f)) {
      while (iswspace(*f)) ++f;
      while (iswspace(in[pos])) ++pos;
      continue;
    }
    if (*f != u'%') {
      if (in[pos] == 0) return inputFailure();
      if (in[pos] != *f) return assigned;
      ++pos;
      ++f;
      continue;
    }
    ++f;
    bool suppress = false;
    if (*f == u'*') {
      suppress = true;
      ++f;
    }
    size_t width = 0;
    while (*f >= u'0' && *f <= u'9') {
      // The width stops growing here so that a long digit string cannot overflow it; the remaining
      // digits are still consumed.
      if (width < 100000000) width = width * 10 + static_cast<size_t>(*f - u'0');
      ++f;
    }
    // Without a width, or with a width of 0, the field loops are bounded by the input's terminator
    // instead.
    size_t limit = width > 0 ? width : SIZE_MAX;
    Size size = Size::None;
    switch (*f) {
      case u'h':
        ++f;
        size = Size::H;
        if (*f == u'h') {
          ++f;
          size = Size::HH;
        }
        break;
      case u'l':
        ++f;
        size = Size::L;
        if (*f == u'l') {
          ++f;
          size = Size::LL;
        }
        break;
      case u'L': ++f; size = Size::LongDouble; break;
      case u'j': ++f; size = Size::J; break;
      case u'z': ++f; size = Size::Z; break;
      case u't': ++f; size = Size::T; break;
      case u'I':
        ++f;
        if (f[0] == u'6' && f[1] == u'4') {
          f += 2;
          size = Size::I64;
        } else if (f[0] == u'3' && f[1] == u'2') {
          f += 2;
          size = Size::I32;
        } else {
          size = Size::I;
        }
        break;
      default: break;
    }
    WCHAR conv = *f;
    // Tested before stepping on, since a format ending inside a conversion would otherwise be read
    // past its terminator.
    if (conv == 0) return assigned;
    ++f;

    if (conv == u'%') {
      while (iswspace(in[pos])) ++pos;
      if (in[pos] == 0) return inputFailure();
      if (in[pos] != u'%') return assigned;
      ++pos;
      continue;
    }
    // Handled ahead of the end-of-input test so that it also works after the last character. It
    // stores the characters consumed so far and does not add to the result.
    if (conv == u'n') {
      if (!suppress) StoreInteger(va_arg(ap, void*), size, pos);
      continue;
    }

    // Every other conversion but %c and %[ starts by skipping white space.
    if (conv != u'c' && conv != u'C' && conv != u'[') {
      while (iswspace(in[pos])) ++pos;
    }
    // From here at[0] is a real character, so %s, which has also skipped white space, always takes
    // at least one.
    if (in[pos] == 0) return inputFailure();
    const WCHAR* at = in + pos;

    switch (conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        int base = conv == u'i' ? 0 : (conv == u'o' ? 8 : (conv == u'x' || conv == u'X' ? 16 : 10));
        uint64_t value = 0;
        size_t used = ScanInteger(at, limit, base, value);
        if (used == 0) return assigned;
        pos += used;
        if (!suppress) StoreInteger(va_arg(ap, void*), size, value);
        break;
      }

      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        std::string ascii;
        size_t used = nvtext::detail::ScanDecimal(at, limit, ascii);
        if (used == 0) return assigned;
        pos += used;
        if (!suppress) {
          void* p = va_arg(ap, void*);
          // Only l and L change the target type: a plain %f writes a float, so a double needs %lf.
          if (size == Size::L) {
            *static_cast<double*>(p) = nvtext::detail::AsciiToDouble(ascii);
          } else if (size == Size::LongDouble) {
            *static_cast<long double*>(p) = nvtext::detail::AsciiToLongDouble(ascii);
          } else {
            *static_cast<float*>(p) = nvtext::detail::AsciiToFloat(ascii);
          }
        }
        break;
      }

      case u's':
      case u'S': {
        // h always means narrow; S turns the default to narrow, and l turns it back to wide.
        bool narrow = size == Size::H || (conv == u'S' && size != Size::L);
        size_t n = 0;
        while (n < limit && at[n] != 0 && !iswspace(at[n])) ++n;
        pos += n;
        if (!suppress) StoreText(va_arg(ap, void*), narrow, at, n, true);
        break;
      }

      case u'c':
      case u'C': {
        bool narrow = size == Size::H || (conv == u'C' && size != Size::L);
        // White space is read like any other character here, and the stored text gets no
        // terminator.
        size_t want = width > 0 ? width : 1;
        size_t n = 0;
        while (n < want && at[n] != 0) ++n;
        pos += n;
        if (!suppress) StoreText(va_arg(ap, void*), narrow, at, n, false);
        break;
      }

      case u'[': {
        ScanSet set;
        // f stands just after the '['. The set has to be parsed even when the field is suppressed,
        // because only that finds where the format continues.
        const WCHAR* next = ParseScanSet(f, set);
        if (next == nullptr) return assigned;
        f = next;
        size_t n = 0;
        while (n < limit && at[n] != 0 && set.Contains(at[n])) ++n;
        if (n == 0) return assigned;
        pos += n;
        if (!suppress) StoreText(va_arg(ap, void*), size == Size::H, at, n, true);
        break;
      }

      default:
        // An unknown conversion ends the scan like a mismatch.
        return assigned;
    }
    // Mismatches have returned by now, so this is reached only by a conversion that took its
    // input.
    converted = true;
    if (!suppress) ++assigned;
  }
  return assigned;
}

}  // namespace

int vswscanf(const WCHAR* input, const WCHAR* format, va_list args) {
  if (input == nullptr || format == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return ScanCore(input, format, args);
}

int swscanf(const WCHAR* input, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int r = vswscanf(input, format, args);
  va_end(args);
  return r;
}
