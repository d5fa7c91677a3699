// A throwaway variant of the program's AppendText, linked in front of the
// window library into tessaro_bracketed.exe, to measure a whole batch with
// it: the insertion is bracketed by a thumb drag of the box's scroll bar.
//
// Why: an insertion that makes the box scroll updates its scroll bar twice
// (once as the caret scrolls into view, once for the new line count), and
// under Wine's default theme each update redraws the bar with stretched
// theme bitmaps, about 5 ms a time. While the box believes its thumb is
// being dragged it leaves the bar alone; ending the drag at the line it has
// scrolled to updates the bar once, to the same range and position.
// Thumb positions travel in 16 bits, and a drag of the user's own must not
// be ended for them: in either case the plain insertion runs.
#include <climits>

#include "app/controls.h"
#include "app/main_window.h"

namespace {

constexpr WPARAM PastTheEnd = INT_MAX;
constexpr LRESULT LargestThumbLine = 0xFFFF;

bool MayBracket(HWND box) {
  return GetCapture() != box && SendMessageA(box, EM_GETLINECOUNT, 0, 0) < LargestThumbLine;
}

void AppendOnGuiThread(void* context) {
  const Text& text = *static_cast<const Text*>(context);
  HWND box = ControlHandle(Control::OutputEdit);
  if (!box) return;
  SendMessageA(box, EM_SETSEL, PastTheEnd, PastTheEnd);
  SendMessageA(box, EM_SCROLLCARET, 0, 0);
  const bool bracket = MayBracket(box);
  // The drag starts where the text stands: the bar's own position can sit a
  // line short of it, and a drag from there would scroll the text back.
  if (bracket) {
    const auto firstVisible = static_cast<WORD>(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessageA(box, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, firstVisible), 0);
  }
  SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  if (bracket) {
    const auto firstVisible = static_cast<WORD>(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessageA(box, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, firstVisible), 0);
  }
}

}  // namespace

void AppendText(Control, const Text& text) {
  RunOnGuiThread(GuiTask{AppendOnGuiThread, const_cast<Text*>(&text)});
}
