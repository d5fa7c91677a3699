/*
 * Checks the constant tables behind the main window: the layout rows, their texts, the tab order
 * and the match between radios and services. Other code finds a row by its control, so the tables
 * have to agree with each other as well as be right one by one. The geometry is checked by
 * arithmetic on the table alone, without creating a window.
 */
#include "app/layout.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "app/keyboard.h"
#include "batch/service_table.h"

namespace {

// Casting a control to int must give the index of its own row; a row inserted out of order would
// shift each one after it.
TEST(LayoutTableTest, RowsFollowTheControlOrder) {
  for (int i = 0; i < ControlCount; ++i) {
    EXPECT_EQ(static_cast<int>(LayoutTable[i].control), i) << LayoutTable[i].name;
  }
}

TEST(LayoutTableTest, TextsAreGbkBytes) {
  // The radio captions end in full-width brackets: A3 A8 and A3 A9 in GBK.
  EXPECT_EQ(LayoutRowOf(Control::SinaRadio).text, "t.cn\xA3\xA8\xD0\xC2\xC0\xCB\xA3\xA9");
  // Readable literals are converted to the compiler's execution character set, while escaped ones
  // keep their bytes. The escaped rows therefore fail if the table is compiled to anything but
  // GBK.
  EXPECT_EQ(LayoutRowOf(Control::BaiduRadio).text, "dwz.cn（百度）");
  EXPECT_EQ(LayoutRowOf(Control::ThirdServiceRadio).text, "is.gd（is.gd）");
  EXPECT_EQ(LayoutRowOf(Control::StartButton).text, "\xBF\xAA\xCA\xBC\xC5\xFA\xC1\xBF\xD7\xAA\xBB\xBB");
}

TEST(LayoutTableTest, StatusTextSpacing) {
  EXPECT_EQ(StatusText,
            "Tessaro         官方网址：http://www.tessaro.example/     QQ群：318620754     "
            "承接各类新浪微博、腾讯微博、淘宝客、淘宝相关软件定制开发");
  // Both constants must occur verbatim in the status text, so a change to just one of the places
  // shows up here.
  EXPECT_NE(StatusText.find(MakerAddress), Text::npos);
  EXPECT_NE(StatusText.find(MakerGroup), Text::npos);
}

// The comparisons are strict, so touching edges do not overlap: with left 0 and width 10 against
// left 10, the test 10 < 0 + 10 fails.
bool Overlap(const LayoutRect& a, const LayoutRect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// A mistyped coordinate shows as two siblings on top of each other or a
// child sticking out of its group box.
TEST(LayoutTableTest, SiblingsDoNotOverlapAndChildrenFitTheirGroup) {
  for (const LayoutRow& row : LayoutTable) {
    if (row.kind == ControlKind::StatusBar) continue;
    if (row.parent) {
      const LayoutRow& group = LayoutRowOf(*row.parent);
      EXPECT_EQ(group.kind, ControlKind::GroupBox) << row.name;
      // A child's rectangle is relative to its group's corner, so its right edge is compared with
      // the group's width alone. For the same reason only rows with the same parent are compared
      // below.
      EXPECT_LE(row.rect.left + row.rect.width, group.rect.width) << row.name;
      EXPECT_LE(row.rect.top + row.rect.height, group.rect.height) << row.name;
    }
    for (const LayoutRow& other : LayoutTable) {
      if (&other == &row || other.kind == ControlKind::StatusBar || other.parent != row.parent)
        continue;
      EXPECT_FALSE(Overlap(row.rect, other.rect)) << row.name << " and " << other.name;
    }
  }
}

TEST(LayoutTableTest, SixControlsTakeTheFocusAndTabVisitsEachOnce) {
  std::set<Control> focusable;
  for (const LayoutRow& row : LayoutTable) {
    if (row.takesFocus) focusable.insert(row.control);
  }
  EXPECT_EQ(focusable, std::set<Control>(std::begin(TabOrder), std::end(TabOrder)));
  // A set drops duplicates, so a control listed twice would pass the comparison above; the array's
  // size shows the extra entry.
  EXPECT_EQ(std::size(TabOrder), 6u);
}

// The window's radios and the service table must name the same controls,
// or a radio would select no service (or a service have no radio).
TEST(LayoutTableTest, TheRadiosAreTheRowsOfTheServiceTableAndShowTheirTokens) {
  std::set<Control> radios, services;
  for (const LayoutRow& row : LayoutTable) {
    if (row.kind == ControlKind::RadioBox) radios.insert(row.control);
  }
  for (const ServiceRow& service : ServiceTable) {
    services.insert(service.radio);
    // rfind from position 0 can only match at the start, so a result of 0 means that the caption
    // begins with the token.
    EXPECT_EQ(LayoutRowOf(service.radio).text.rfind(Text(service.token), 0), 0u) << service.token;
  }
  EXPECT_EQ(radios, services);
}

TEST(LayoutTableTest, OnlySinaRadioStartsChecked) {
  for (const LayoutRow& row : LayoutTable) {
    EXPECT_EQ(row.checked, row.control == Control::SinaRadio) << row.name;
  }
}

// The origin is half the screen size left over by a 948 by 626 window: (1025 - 948) / 2 = 38.
// Division truncates towards zero, so one spare pixel gives 0. A screen smaller than the window
// gives a negative origin: (800 - 948) / 2 = -74.
TEST(CentredOriginTest, IntegerDivisionOfTheSpareRoom) {
  struct Case {
    int width, height, x, y;
  };
  const Case cases[] = {
      {1280, 1024, 166, 199}, {1920, 1080, 486, 227}, {948, 626, 0, 0},
      {949, 627, 0, 0},       {1025, 769, 38, 71},    {800, 600, -74, -13},
  };
  for (const Case& c : cases) {
    const ScreenPoint origin = CentredOrigin(c.width, c.height);
    EXPECT_EQ(origin.x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(origin.y, c.y) << c.width << "x" << c.height;
  }
}

}  // namespace
