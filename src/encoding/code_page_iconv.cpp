// Stand-in for the kernel32 conversions where there is no Windows: glibc's
// iconv with code page 936. On valid GBK text it agrees with Windows. Where
// the input is not valid (a lone byte of 0x80 or above, a lead byte with a
// byte that cannot follow it, a lone surrogate) each offending byte or unit
// becomes U+FFFD and the conversion goes on; Windows picks its own
// replacement there, which is why no shared test asserts one.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "encoding/code_page_platform.h"

namespace {

// One descriptor per direction and thread, opened at first use: opening
// costs far more than converting one character.
struct Converter {
  iconv_t cd;
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

// Converts the whole input; `replacement` stands for every piece that
// cannot be converted, and `unitSize` is how far to skip past one.
std::string Convert(const Converter& converter, const char* input, size_t inputSize,
                    const std::string& replacement, size_t unitSize) {
  std::string output;
  iconv_t cd = converter.cd;
  if (cd == reinterpret_cast<iconv_t>(-1)) return output;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(input);
  size_t inLeft = inputSize;
  char chunk[1024];
  while (inLeft > 0) {
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(chunk, sizeof chunk - outLeft);
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one unit of input and stand a replacement in.
    output += replacement;
    const size_t skip = inLeft < unitSize ? inLeft : unitSize;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return output;
}

int CopyOut(const std::string& result, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return static_cast<int>(result.size());
  if (result.size() > capacity) return 0;
  std::memcpy(out, result.data(), result.size());
  return static_cast<int>(result.size());
}

}  // namespace

int AnsiCodePageToUtf16(const char* bytes, int byteCount, std::uint16_t* units, int unitCapacity) {
  if (byteCount <= 0) return 0;
  thread_local const Converter fromAnsi("UTF-16LE", "CP936");
  const std::string utf16 = Convert(fromAnsi, bytes, static_cast<size_t>(byteCount),
                                    std::string("\xFD\xFF", 2), 1);
  const int written = CopyOut(utf16, reinterpret_cast<char*>(units), static_cast<size_t>(unitCapacity) * 2);
  return written / 2;
}

int Utf16ToUtf8(const std::uint16_t* units, int unitCount, char* bytes, int byteCapacity) {
  if (unitCount <= 0) return 0;
  thread_local const Converter toUtf8("UTF-8", "UTF-16LE");
  const std::string utf8 = Convert(toUtf8, reinterpret_cast<const char*>(units),
                                   static_cast<size_t>(unitCount) * 2, "\xEF\xBF\xBD", 2);
  return CopyOut(utf8, bytes, static_cast<size_t>(byteCapacity));
}
