// A window's own state, kept in GWLP_USERDATA, and the window procedure
// that looks after it. The creator passes a std::unique_ptr<State>* as
// CreateWindowEx's last argument; the window takes it over at WM_NCCREATE
// and deletes it at WM_NCDESTROY, so a window that never got as far as
// WM_NCCREATE leaves it with the creator.
#pragma once

#include <windows.h>

#include <memory>

// Null before WM_NCCREATE and after WM_NCDESTROY.
template <typename State>
State* WindowState(HWND window) {
  return reinterpret_cast<State*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// What a window does with a message once its state exists; what it does
// not handle it passes to DefWindowProcA.
template <typename State>
using StateMessageHandler = LRESULT (*)(HWND window, State& state, UINT message, WPARAM wParam,
                                        LPARAM lParam);

// The window procedure of a class whose windows carry a State. Messages
// that come before the state is attached (WM_GETMINMAXINFO comes before
// WM_NCCREATE) and WM_NCCREATE itself go to DefWindowProcA; WM_NCDESTROY
// deletes the state, then goes there too. Every other message goes to
// `handle` with the state.
template <typename State, StateMessageHandler<State> handle>
LRESULT CALLBACK WindowProcWithState(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* pending = static_cast<std::unique_ptr<State>*>(
        reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pending->release()));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  State* state = WindowState<State>(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    delete state;
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return handle(window, *state, message, wParam, lParam);
}
