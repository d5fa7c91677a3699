// A window's own state, kept in GWLP_USERDATA. The creator passes a
// std::unique_ptr<State>* as CreateWindowEx's last argument; the window
// takes it over at WM_NCCREATE and frees it at WM_NCDESTROY, so a window
// that never got as far as WM_NCCREATE leaves it with the creator.
#pragma once

#include <windows.h>

#include <memory>

template <typename State>
void AdoptWindowState(HWND window, LPARAM createStruct) {
  auto* pending = static_cast<std::unique_ptr<State>*>(
      reinterpret_cast<CREATESTRUCTA*>(createStruct)->lpCreateParams);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pending->release()));
}

// Null before WM_NCCREATE and after WM_NCDESTROY.
template <typename State>
State* WindowState(HWND window) {
  return reinterpret_cast<State*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

template <typename State>
void FreeWindowState(HWND window) {
  delete WindowState<State>(window);
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}
