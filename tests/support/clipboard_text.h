// Puts a GBK text on the clipboard, as a user's copy would, for a paste test.
#pragma once

#include <windows.h>

#include <cstring>

#include "text.h"

inline bool PutTextOnClipboard(const Text& text, HWND owner = nullptr) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  bool put = false;
  if (memory) {
    std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    put = SetClipboardData(CF_TEXT, memory) != nullptr;  // the clipboard owns it now
    if (!put) GlobalFree(memory);
  }
  CloseClipboard();
  return put;
}
