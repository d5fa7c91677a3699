// The pieces the admin pages show links with: a link's state, a time, a
// hidden field of a form, a table of links each leading to its own admin
// page.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "storage/takedown_store.h"
#include "web/markup.h"

// "已屏蔽：REASON" or "正常".
Markup LinkState(const LinkListing& link);
// A <time> of `time` at `zoneOffset`.
Markup TimeText(std::chrono::sys_seconds time, std::chrono::minutes zoneOffset);
// <input type="hidden"> of `name` and `value`.
Markup HiddenField(std::string_view name, std::string_view value);
// A link to the admin page of `code`.
Markup LinkPageLink(std::string_view code);
// A table of `links`, newest first as given: code, address, type, created,
// visits, state; "没有找到短链" when there is none.
Markup LinkTable(const std::vector<LinkListing>& links, std::chrono::minutes zoneOffset);
