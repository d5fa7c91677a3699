// The control operations. Each one does its work on the GUI thread; called
// from the worker it waits there, and once the window is gone it does
// nothing and returns the empty result.
#include "controls.h"

#include <climits>

#include "app/main_window.h"

namespace {

template <typename Work>
void OnGuiThread(Work work) {
  const GuiTask task{[](void* context) { (*static_cast<Work*>(context))(); }, &work};
  RunOnGuiThread(task);
}

// Beyond any content; the box puts the caret after its last character.
constexpr WPARAM PastTheEnd = INT_MAX;

// An insertion that scrolls updates the box's scroll bar twice, and under
// Wine's default theme each update redraws the whole bar from stretched
// bitmaps (about 5 ms). While the box believes its thumb is being dragged it
// leaves the bar alone; ending the drag at the line it scrolled to updates
// the bar once, to the same range and position. Thumb positions travel in
// 16 bits, and a drag of the user's own is not ours to end: in either case
// the plain insertion runs.
bool MayHoldScrollBar(HWND box) {
  constexpr LRESULT LargestThumbLine = 0xFFFF;
  return GetCapture() != box && SendMessageA(box, EM_GETLINECOUNT, 0, 0) < LargestThumbLine;
}

WPARAM ThumbAtFirstVisibleLine(HWND box, WORD request) {
  return MAKEWPARAM(request, static_cast<WORD>(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0)));
}

void InsertAtEnd(HWND box, const Text& text) {
  SendMessageA(box, EM_SETSEL, PastTheEnd, PastTheEnd);
  SendMessageA(box, EM_SCROLLCARET, 0, 0);
  const bool holdScrollBar = MayHoldScrollBar(box);
  // The drag starts where the text stands: the bar's own position can sit a
  // line short of it, and a drag from there would scroll the text back.
  if (holdScrollBar) SendMessageA(box, WM_VSCROLL, ThumbAtFirstVisibleLine(box, SB_THUMBTRACK), 0);
  // FALSE: the user cannot undo what the batch wrote.
  SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  if (holdScrollBar) SendMessageA(box, WM_VSCROLL, ThumbAtFirstVisibleLine(box, SB_THUMBPOSITION), 0);
}

}  // namespace

Text GetText(Control control) {
  Text text;
  OnGuiThread([&] {
    HWND box = ControlHandle(control);
    if (!box) return;
    text.resize(static_cast<size_t>(GetWindowTextLengthA(box)) + 1);
    text.resize(static_cast<size_t>(GetWindowTextA(box, text.data(), static_cast<int>(text.size()))));
  });
  return text;
}

void SetText(Control control, const Text& text) {
  OnGuiThread([&] {
    if (HWND box = ControlHandle(control)) SetWindowTextA(box, text.c_str());
  });
}

void AppendText(Control control, const Text& text) {
  OnGuiThread([&] {
    if (HWND box = ControlHandle(control)) InsertAtEnd(box, text);
  });
}

bool IsChecked(Control control) {
  bool checked = false;
  OnGuiThread([&] {
    if (HWND radio = ControlHandle(control))
      checked = SendMessageA(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
  });
  return checked;
}

void SetChecked(Control control, bool checked) {
  OnGuiThread([&] {
    if (HWND radio = ControlHandle(control))
      SendMessageA(radio, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  });
}

void SetEnabled(Control control, bool enabled) {
  OnGuiThread([&] {
    if (HWND handle = ControlHandle(control)) EnableWindow(handle, enabled);
  });
}
