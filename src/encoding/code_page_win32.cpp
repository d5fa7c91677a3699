// The code-page conversions by kernel32, exactly as Windows does them.
#include <windows.h>

#include "encoding/code_page_platform.h"

int AnsiCodePageToUtf16(const char* bytes, int byteCount, std::uint16_t* units, int unitCapacity) {
  if (byteCount == 0) return 0;
  return MultiByteToWideChar(CP_ACP, 0, bytes, byteCount, reinterpret_cast<wchar_t*>(units), unitCapacity);
}

int Utf16ToUtf8(const std::uint16_t* units, int unitCount, char* bytes, int byteCapacity) {
  if (unitCount == 0) return 0;
  return WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(units), unitCount, bytes,
                             byteCapacity, nullptr, nullptr);
}
