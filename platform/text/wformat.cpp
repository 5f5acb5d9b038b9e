// printf-style formatting of UTF-16 text with the handheld's conventions: in a wide format %s
// and %c are wide, %S and %C narrow (Windows-1252), %l sizes are 32 bits, and the numbers are
// the C library's own output in the "C" locale.
#include <locale.h>
#include <stdio.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text/text_internal.h"
#include "platform/text/wtext.h"

namespace {

// Collects the output. Bounded sinks keep at most their capacity and count the rest, so the
// caller learns the full length without anything being written past the buffer.
class Sink {
 public:
  Sink(WCHAR* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  explicit Sink(std::u16string* str) : str_(str) {}

  void Put(WCHAR c) {
    if (str_ != nullptr) {
      str_->push_back(c);
    } else if (length_ < capacity_) {
      buffer_[length_] = c;
    }
    ++length_;
  }

  void Repeat(WCHAR c, size_t n) {
    if (n == 0) return;
    if (str_ != nullptr) {
      str_->append(n, c);
    } else {
      for (size_t i = length_; i < capacity_ && i < length_ + n; ++i) buffer_[i] = c;
    }
    length_ += n;
  }

  size_t length() const { return length_; }

 private:
  WCHAR* buffer_ = nullptr;
  size_t capacity_ = 0;
  std::u16string* str_ = nullptr;
  size_t length_ = 0;
};

enum class Size { None, HH, H, L, LL, LongDouble, J, Z, T, I, I32, I64 };

struct Field {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  size_t width = 0;
  int precision = -1;  // none
  Size size = Size::None;
  WCHAR conv = 0;
};

locale_t ClassicLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Writes a field of the given width: text of n characters produced by get(i), padded on the
// left or right with blanks, or with zeros between the first prefixLen characters (sign, "0x")
// and the rest.
template <typename Get>
void EmitField(Sink& out, const Field& field, size_t n, Get get, bool zeroPad = false,
               size_t prefixLen = 0) {
  size_t pad = field.width > n ? field.width - n : 0;
  if (field.left) {
    for (size_t i = 0; i < n; ++i) out.Put(get(i));
    out.Repeat(u' ', pad);
  } else if (zeroPad) {
    for (size_t i = 0; i < prefixLen && i < n; ++i) out.Put(get(i));
    out.Repeat(u'0', pad);
    for (size_t i = prefixLen; i < n; ++i) out.Put(get(i));
  } else {
    out.Repeat(u' ', pad);
    for (size_t i = 0; i < n; ++i) out.Put(get(i));
  }
}

// The C library's conversion of one number without width (which EmitField applies, so that a
// huge width never needs a huge scratch buffer).
// The conversion is built from the checked wide format, so it cannot be a literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
bool CFormat(std::string& text, const std::string& cformat, T value) {
  char small[128];
  locale_t loc = ClassicLocale();
  locale_t old = loc != static_cast<locale_t>(0) ? uselocale(loc) : static_cast<locale_t>(0);
  int n = snprintf(small, sizeof small, cformat.c_str(), value);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    text.assign(static_cast<size_t>(n) + 1, '\0');
    snprintf(text.data(), text.size(), cformat.c_str(), value);
    text.resize(static_cast<size_t>(n));
  }
  if (old != static_cast<locale_t>(0)) uselocale(old);
  return n >= 0;
}
#pragma GCC diagnostic pop

std::string CFormatHead(const Field& field) {
  std::string s = "%";
  if (field.plus) s += '+';
  if (field.space) s += ' ';
  if (field.alt) s += '#';
  if (field.precision >= 0) s += "." + std::to_string(field.precision);
  return s;
}

// A number as text: the C library's characters with a run of zeros standing between them at
// zerosAt. A precision beyond what any value can need only adds zeros, so they are counted here
// rather than made: a huge precision costs no more than the buffer it is cut to.
struct NumberText {
  std::string text;
  size_t zerosAt = 0;
  size_t zeros = 0;
};

// The largest precision handed to the C library. It covers every digit that can differ from 0:
// the exact decimal expansion of the smallest long double has 16445 fractional digits, and any
// value's exponent (up to 4932) stays below it, so %g keeps the style it would have with the
// caller's precision.
const int kLargestCPrecision = 17000;
// The most digits an integer conversion can have without its precision (octal of 64 bits).
const int kLargestIntegerDigits = 64;

void PutAscii(Sink& out, const std::string& text, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) out.Put(static_cast<WCHAR>(static_cast<unsigned char>(text[i])));
}

size_t SignAndBasePrefix(const std::string& text) {
  size_t prefix = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' ')) prefix = 1;
  if (text.size() >= prefix + 2 && text[prefix] == '0' && (text[prefix + 1] == 'x' || text[prefix + 1] == 'X')) {
    prefix += 2;
  }
  return prefix;
}

void EmitNumberText(Sink& out, const Field& field, const NumberText& number, bool zeroPad) {
  const std::string& text = number.text;
  size_t prefix = std::min(SignAndBasePrefix(text), number.zerosAt);
  size_t n = text.size() + number.zeros;
  size_t pad = field.width > n ? field.width - n : 0;
  bool padZeros = zeroPad && !field.left;
  if (!field.left && !padZeros) out.Repeat(u' ', pad);
  PutAscii(out, text, 0, prefix);
  if (padZeros) out.Repeat(u'0', pad);
  PutAscii(out, text, prefix, number.zerosAt);
  out.Repeat(u'0', number.zeros);
  PutAscii(out, text, number.zerosAt, text.size());
  if (field.left) out.Repeat(u' ', pad);
}

// The field with its precision cut to limit; *extra receives the precision cut off.
Field CappedPrecision(const Field& field, int limit, size_t* extra) {
  Field capped = field;
  *extra = 0;
  if (field.precision > limit) {
    *extra = static_cast<size_t>(field.precision - limit);
    capped.precision = limit;
  }
  return capped;
}

// Integers: the precision's leading zeros beyond the longest number go after the sign and "0x".
template <typename T>
bool IntegerText(NumberText& number, const Field& field, const std::string& conv, T value) {
  size_t extra = 0;
  Field capped = CappedPrecision(field, kLargestIntegerDigits, &extra);
  bool ok = CFormat(number.text, CFormatHead(capped) + conv, value);
  number.zerosAt = SignAndBasePrefix(number.text);
  number.zeros = extra;
  return ok;
}

// Floating point: digits past the cap are zeros, kept before the exponent ("e+10", "p+3") or
// at the end. %g without '#' drops trailing zeros, so nothing is added there, and infinities
// and NaNs have no digits to add.
template <typename T>
bool FloatText(NumberText& number, const Field& field, const std::string& conv, T value) {
  size_t extra = 0;
  Field capped = CappedPrecision(field, kLargestCPrecision, &extra);
  if (!CFormat(number.text, CFormatHead(capped) + conv, value)) return false;
  bool keepsZeros = !((field.conv == u'g' || field.conv == u'G') && !field.alt);
  number.zeros = std::isfinite(value) && keepsZeros ? extra : 0;
  size_t exponent = number.text.find_first_of("eEpP");
  number.zerosAt = exponent == std::string::npos ? number.text.size() : exponent;
  return true;
}

bool IsNarrowText(const Field& field) {
  if (field.size == Size::H) return true;
  if (field.size == Size::L) return false;
  return field.conv == u'S' || field.conv == u'C';
}

// Reads a decimal number of a width or precision; false when it does not fit an int.
bool ReadCount(const WCHAR*& p, int& value) {
  long long v = 0;
  while (*p >= u'0' && *p <= u'9') {
    v = v * 10 + (*p - u'0');
    if (v > INT_MAX) return false;
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

bool FormatCore(Sink& out, const WCHAR* format, va_list ap) {
  const WCHAR* p = format;
  while (*p) {
    if (*p != u'%') {
      out.Put(*p++);
      continue;
    }
    const WCHAR* start = p++;
    Field field;
    for (;; ++p) {
      if (*p == u'-') field.left = true;
      else if (*p == u'+') field.plus = true;
      else if (*p == u' ') field.space = true;
      else if (*p == u'#') field.alt = true;
      else if (*p == u'0') field.zero = true;
      else break;
    }
    if (*p == u'*') {
      ++p;
      int w = va_arg(ap, int);
      if (w < 0) {
        field.left = true;
        if (w == INT_MIN) return false;
        w = -w;
      }
      field.width = static_cast<size_t>(w);
    } else {
      int w = 0;
      if (!ReadCount(p, w)) return false;
      field.width = static_cast<size_t>(w);
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        ++p;
        int prec = va_arg(ap, int);
        field.precision = prec < 0 ? -1 : prec;
      } else {
        int prec = 0;
        if (!ReadCount(p, prec)) return false;
        field.precision = prec;
      }
    }
    switch (*p) {
      case u'h':
        ++p;
        field.size = Size::H;
        if (*p == u'h') {
          ++p;
          field.size = Size::HH;
        }
        break;
      case u'l':
        ++p;
        field.size = Size::L;
        if (*p == u'l') {
          ++p;
          field.size = Size::LL;
        }
        break;
      case u'L': ++p; field.size = Size::LongDouble; break;
      case u'j': ++p; field.size = Size::J; break;
      case u'z': ++p; field.size = Size::Z; break;
      case u't': ++p; field.size = Size::T; break;
      case u'I':
        ++p;
        if (p[0] == u'6' && p[1] == u'4') {
          p += 2;
          field.size = Size::I64;
        } else if (p[0] == u'3' && p[1] == u'2') {
          p += 2;
          field.size = Size::I32;
        } else {
          field.size = Size::I;
        }
        break;
      default: break;
    }
    field.conv = *p;
    if (field.conv == 0) {
      // A format that ends inside a conversion: write what there is.
      for (const WCHAR* q = start; q < p; ++q) out.Put(*q);
      break;
    }
    ++p;

    switch (field.conv) {
      case u'%':
        out.Put(u'%');
        break;

      case u'd':
      case u'i': {
        long long v;
        switch (field.size) {
          case Size::HH: v = static_cast<signed char>(va_arg(ap, int)); break;
          case Size::H: v = static_cast<short>(va_arg(ap, int)); break;
          case Size::L:
          case Size::I32: v = va_arg(ap, int32_t); break;
          case Size::LL:
          case Size::I64:
          case Size::LongDouble: v = va_arg(ap, long long); break;
          case Size::J: v = va_arg(ap, intmax_t); break;
          case Size::Z:
          case Size::T: v = va_arg(ap, ptrdiff_t); break;
          case Size::I: v = va_arg(ap, intptr_t); break;
          default: v = va_arg(ap, int); break;
        }
        NumberText number;
        if (!IntegerText(number, field, "lld", v)) return false;
        EmitNumberText(out, field, number, field.zero && field.precision < 0);
        break;
      }

      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        unsigned long long v;
        switch (field.size) {
          case Size::HH: v = static_cast<unsigned char>(va_arg(ap, unsigned int)); break;
          case Size::H: v = static_cast<unsigned short>(va_arg(ap, unsigned int)); break;
          case Size::L:
          case Size::I32: v = va_arg(ap, uint32_t); break;
          case Size::LL:
          case Size::I64:
          case Size::LongDouble: v = va_arg(ap, unsigned long long); break;
          case Size::J: v = va_arg(ap, uintmax_t); break;
          case Size::Z:
          case Size::T: v = va_arg(ap, size_t); break;
          case Size::I: v = va_arg(ap, uintptr_t); break;
          default: v = va_arg(ap, unsigned int); break;
        }
        NumberText number;
        if (!IntegerText(number, field, std::string("ll") + static_cast<char>(field.conv), v)) return false;
        EmitNumberText(out, field, number, field.zero && field.precision < 0);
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
        NumberText number;
        bool finite;
        if (field.size == Size::LongDouble) {
          long double v = va_arg(ap, long double);
          finite = std::isfinite(v);
          if (!FloatText(number, field, std::string("L") + static_cast<char>(field.conv), v)) return false;
        } else {
          double v = va_arg(ap, double);
          finite = std::isfinite(v);
          if (!FloatText(number, field, std::string(1, static_cast<char>(field.conv)), v)) return false;
        }
        EmitNumberText(out, field, number, field.zero && finite);
        break;
      }

      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        WCHAR c = IsNarrowText(field) ? nvtext::detail::AnsiToWide(static_cast<unsigned char>(v))
                                     : static_cast<WCHAR>(v);
        EmitField(out, field, 1, [&](size_t) { return c; });
        break;
      }

      case u's':
      case u'S': {
        if (IsNarrowText(field)) {
          const char* s = va_arg(ap, const char*);
          if (s == nullptr) s = "(null)";
          size_t n = field.precision >= 0 ? strnlen(s, static_cast<size_t>(field.precision)) : strlen(s);
          EmitField(out, field, n, [&](size_t i) {
            return nvtext::detail::AnsiToWide(static_cast<unsigned char>(s[i]));
          });
        } else {
          const WCHAR* s = va_arg(ap, const WCHAR*);
          if (s == nullptr) s = u"(null)";
          size_t n = field.precision >= 0 ? wcsnlen(s, static_cast<size_t>(field.precision)) : wcslen(s);
          EmitField(out, field, n, [&](size_t i) { return s[i]; });
        }
        break;
      }

      case u'p': {
        uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        const size_t digits = sizeof(void*) * 2;
        EmitField(out, field, digits, [&](size_t i) {
          unsigned d = static_cast<unsigned>((v >> (4 * (digits - 1 - i))) & 0xF);
          return static_cast<WCHAR>(d < 10 ? u'0' + d : u'A' + d - 10);
        });
        break;
      }

      default:
        // Unknown conversions (and %n, which is not supported) are written out as they stand
        // and take no argument.
        for (const WCHAR* q = start; q < p; ++q) out.Put(*q);
        break;
    }
  }
  return out.length() <= static_cast<size_t>(INT_MAX);
}

}  // namespace

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  if (format == nullptr || (buffer == nullptr && count > 0)) {
    errno = EINVAL;
    return -1;
  }
  Sink sink(buffer, count > 0 ? count - 1 : 0);
  bool ok = FormatCore(sink, format, args);
  if (count > 0) buffer[sink.length() < count - 1 ? sink.length() : count - 1] = 0;
  if (!ok) {
    errno = EINVAL;
    return -1;
  }
  if (sink.length() >= count) return -1;
  return static_cast<int>(sink.length());
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int r = vswprintf(buffer, count, format, args);
  va_end(args);
  return r;
}

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  if (format == nullptr || (buffer == nullptr && count > 0)) {
    errno = EINVAL;
    return -1;
  }
  Sink sink(buffer, count);
  if (!FormatCore(sink, format, args)) {
    if (count > 0) buffer[0] = 0;
    errno = EINVAL;
    return -1;
  }
  size_t n = sink.length();
  if (n < count) {
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  if (n == count) return static_cast<int>(n);
  return -1;
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int r = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return r;
}

namespace nvtext {

std::u16string FormatV(const WCHAR* format, va_list args) {
  std::u16string out;
  if (format == nullptr) return out;
  Sink sink(&out);
  if (!FormatCore(sink, format, args)) out.clear();
  return out;
}

std::u16string Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatV(format, args);
  va_end(args);
  return out;
}

}  // namespace nvtext
