#include <atomic>

#include "http/wininet_library.h"

namespace {
std::atomic<const WinInetTable*> installed{nullptr};
}

const WinInetTable* WinInet() { return installed.load(); }

void InstallWinInet(const WinInetTable* table) { installed.store(table); }
