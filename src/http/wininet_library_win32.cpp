#include <windows.h>

#include "http/wininet_library.h"

std::optional<WinInetTable> LoadWinInetTable(const char* dllName) {
  HMODULE module = LoadLibraryA(dllName);
  if (!module) return std::nullopt;
  WinInetTable table;
  bool complete = true;
  // GetProcAddress returns a FARPROC; a bit cast to our own signature keeps
  // the cast-function-type warning for casts that really are mistakes.
#define TESSARO_WININET_RESOLVE(name)                                                   \
  table.name = __builtin_bit_cast(name##Function*, GetProcAddress(module, #name));     \
  complete = complete && table.name != nullptr;
  TESSARO_WININET_FUNCTIONS(TESSARO_WININET_RESOLVE)
#undef TESSARO_WININET_RESOLVE
  if (!complete) {
    FreeLibrary(module);
    return std::nullopt;
  }
  return table;
}

const WinInetTable* WinInet() {
  // A function-local static is initialised exactly once, even under a race.
  static const std::optional<WinInetTable> table = LoadWinInetTable("wininet.dll");
  return table ? &*table : nullptr;
}
