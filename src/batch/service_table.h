// The short-link services, one row per service radio of the main window, in
// the radios' order from left to right. Each type token is the domain under
// which that service hands out its short links; the radio's caption is the
// token followed by the caption suffix. The relay client, the radio
// handlers and the layout all read their part of a service from here.
#pragma once

#include <string_view>

#include "controls.h"

struct ServiceRow {
  Control radio;
  int code;  // the ServiceCode that selects it
  std::string_view token;
  std::string_view captionSuffix;
};

// clang-format off
inline constexpr ServiceRow ServiceTable[] = {
  // radio                       code  token     caption suffix
  {Control::SinaRadio,         2,    "t.cn",   "（新浪）"},
  {Control::BaiduRadio,        3,    "dwz.cn", "（百度）"},
  {Control::ThirdServiceRadio, 4,    "is.gd",  "（is.gd）"},
};
// clang-format on

// The service the window starts with: the layout checks its radio, and the
// window's Created handler selects its code before the user can act.
inline constexpr const ServiceRow& StartupService = ServiceTable[0];

// The row of a service code, or null when the code has none.
constexpr const ServiceRow* FindService(int code) {
  for (const ServiceRow& row : ServiceTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The row of a service radio, or null for any other control.
constexpr const ServiceRow* FindServiceOfRadio(Control radio) {
  for (const ServiceRow& row : ServiceTable) {
    if (row.radio == radio) return &row;
  }
  return nullptr;
}
