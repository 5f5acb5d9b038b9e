// Pieces shared by the text area's sources; not part of the area's interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nvtext::detail {

// Windows-1252: the character of a byte, and the byte of a character (-1 when 1252 has none).
char16_t AnsiToWide(unsigned char byte);
int WideToAnsi(char16_t c);

// Appends the UTF-16 text of a Windows-1252 byte string.
void AppendAnsi(std::u16string& out, std::string_view bytes);

// Reads the longest decimal number at the start of text (no white space skipped), taking at most
// maxChars characters: [sign] digits [. digits] [(e|E) [sign] digits], at least one digit before
// the exponent. An exponent without digits is not taken. Returns the characters used (0: none)
// and puts the number's ASCII form in ascii.
size_t ScanDecimal(const char16_t* text, size_t maxChars, std::string& ascii);

// The value of a number that ScanDecimal accepted, independent of the process locale; out of
// range values give +-HUGE_VAL or 0 with errno ERANGE, as strtod does.
float AsciiToFloat(const std::string& ascii);
double AsciiToDouble(const std::string& ascii);
long double AsciiToLongDouble(const std::string& ascii);

}  // namespace nvtext::detail
