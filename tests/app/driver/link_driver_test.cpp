// The maker's link as the pointer finds it. It is never clicked here: that
// would hand the address to the desktop's browser. (Its hand pointer is a
// class fact, checked inside: cursor handles do not compare across processes.)
#include <gtest/gtest.h>

#include "tessaro_process.h"
#include "user_input.h"

namespace {

struct InkCount {
  int blue = 0;
  int red = 0;
};

// Text pixels of the link's screen area by hue; the background is white
// and the edges of the glyphs are blended, so only clear hues count.
InkCount CountInk(HWND link) {
  RECT rect;
  GetWindowRect(link, &rect);
  HDC screen = GetDC(nullptr);
  InkCount ink;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const COLORREF pixel = GetPixel(screen, x, y);
      const int red = GetRValue(pixel), green = GetGValue(pixel), blue = GetBValue(pixel);
      if (blue > 150 && red < 100 && green < 100) ++ink.blue;
      if (red > 150 && blue < 100 && green < 100) ++ink.red;
    }
  }
  ReleaseDC(nullptr, screen);
  return ink;
}


TEST(LinkFromOutside, BlueThenRedUnderThePointerThenBlueAgain) {
  TessaroProcess program;
  ASSERT_TRUE(program.Started());
  HWND link = program.Handle(Control::MakerLink);
  RECT rect;
  GetWindowRect(link, &rect);

  MoveTo({rect.left - 40, rect.top - 40});
  ASSERT_TRUE(WaitFor([&] { InkCount ink = CountInk(link); return ink.blue > 50 && ink.red == 0; }));

  MoveTo({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  EXPECT_TRUE(WaitFor([&] { InkCount ink = CountInk(link); return ink.red > 50 && ink.blue == 0; }));

  MoveTo({rect.left - 40, rect.top - 40});
  EXPECT_TRUE(WaitFor([&] { InkCount ink = CountInk(link); return ink.blue > 50 && ink.red == 0; }));
}

}  // namespace
