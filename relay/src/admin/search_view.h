// The admin's search as HTML: the form, the links found (50 a page,
// newest first) and the way to the next page.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/takedown_store.h"
#include "web/markup.h"

inline constexpr std::size_t SearchPageSize = 50;

// What a search looks by: the query's "by" field.
enum class SearchBy { Code, Text, Host, Creator };

// "code", "text", "host", "creator"; nothing for another word.
std::optional<SearchBy> ParseSearchBy(std::string_view word);
const char* SearchByWord(SearchBy by);

struct SearchResults {
  SearchBy by = SearchBy::Host;
  std::string wanted;        // as typed; "" before any search
  std::string problem;       // why the search was not made, for the admin
  std::vector<LinkListing> links;
  std::string nextAfter;     // the last code of a full page: where the next one starts
};

Markup RenderSearch(const SearchResults& results, std::chrono::minutes zoneOffset);
