// The short-link services the relay serves, by ServiceCode. Each type token
// is the domain under which that service hands out its short links; the
// radio captions of the main window begin with the same strings.
#pragma once

#include <string_view>

struct ServiceRow {
  int code;
  std::string_view token;
};

inline constexpr ServiceRow ServiceTable[] = {
    {2, "t.cn"},    // the Sina service
    {3, "dwz.cn"},  // the Baidu service
    {4, "is.gd"},   // the third service
};

// The row of a service code, or null when the code has none.
constexpr const ServiceRow* FindService(int code) {
  for (const ServiceRow& row : ServiceTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}
