#include "app/batch_thread.h"

#include <windows.h>

namespace {

DWORD WINAPI RunRoutine(void* routine) {
  reinterpret_cast<void (*)()>(routine)();
  return 0;
}

}  // namespace

void StartBatchThread(void (*routine)()) {
  HANDLE thread =
      CreateThread(nullptr, 0, RunRoutine, reinterpret_cast<void*>(routine), 0, nullptr);
  if (thread) CloseHandle(thread);
}
