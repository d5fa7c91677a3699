// Where HttpRequest gets its WinINet table from.
#pragma once

#include <optional>

#include "http/wininet_table.h"

// The table of wininet.dll, resolved at the first call, once per process and
// safely when two threads ask at once; null when the DLL or any of its
// functions cannot be had. Natively there is no wininet.dll: the table is the
// one a test installed, null when none is.
const WinInetTable* WinInet();

#ifdef _WIN32
// Loads `dllName` and resolves every function of the table from it; nothing
// when the DLL or one of the functions is missing. The DLL stays loaded.
std::optional<WinInetTable> LoadWinInetTable(const char* dllName);
#else
// Makes `table` (null: none) what WinInet() returns from now on.
void InstallWinInet(const WinInetTable* table);
#endif
