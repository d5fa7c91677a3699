#include "core/gbk_to_utf8.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

std::string Utf8FromGbk(std::string_view gbk) {
  // A descriptor of its own per call: iconv keeps state in it, and pages
  // convert a few short lines each.
  const iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert GBK to UTF-8");
  struct CloseOnExit {
    iconv_t converter;
    ~CloseOnExit() { iconv_close(converter); }
  } closeOnExit{converter};

  std::string utf8;
  char* in = const_cast<char*>(gbk.data());
  size_t inLeft = gbk.size();
  char buffer[256];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(converter, &in, &inLeft, &out, &outLeft);
    utf8.append(buffer, static_cast<size_t>(out - buffer));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ, or EINVAL for a lead byte cut off at the end.
      utf8 += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
    }
  }
  return utf8;
}
