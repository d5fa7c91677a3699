// The program's AppendText as it was before it held the scroll bar during
// the insertion: linked in front of the window library into tessaro_plain.exe,
// so the bench measures in the same round what holding the bar saves. Under
// Wine's default theme this insertion redraws the output box's scroll bar
// twice per answer, the held one once.
#include <climits>

#include "app/controls.h"
#include "app/main_window.h"

namespace {

constexpr WPARAM PastTheEnd = INT_MAX;

void AppendOnGuiThread(void* context) {
  const Text& text = *static_cast<const Text*>(context);
  HWND box = ControlHandle(Control::OutputEdit);
  if (!box) return;
  SendMessageA(box, EM_SETSEL, PastTheEnd, PastTheEnd);
  SendMessageA(box, EM_SCROLLCARET, 0, 0);
  SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

void AppendText(Control, const Text& text) {
  RunOnGuiThread(GuiTask{AppendOnGuiThread, const_cast<Text*>(&text)});
}
