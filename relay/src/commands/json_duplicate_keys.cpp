/*
 * Finds a repeated key by running Boost.JSON's streaming parser with a handler that builds no
 * values. The handler keeps one set of keys for each open object and stops the parse at the first
 * key already in the innermost set.
 */
#include "commands/json_duplicate_keys.h"

#include <boost/json/basic_parser_impl.hpp>

#include <set>
#include <vector>

namespace {

namespace json = boost::json;

// The keys of each object open at the moment, innermost last.
class KeyWatch {
 public:
  // The parser requires its handler to state these four limits; the largest size_t means none.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_array_begin(json::error_code&) { return true; }
  bool on_array_end(std::size_t, json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) {
    // A fresh set for each object, so {"a":1,"b":{"a":2}} passes while {"a":1,"a":2} does not.
    open_.emplace_back();
    return true;
  }
  bool on_object_end(std::size_t, json::error_code&) {
    open_.pop_back();
    return true;
  }
  bool on_string_part(json::string_view, std::size_t, json::error_code&) { return true; }
  bool on_string(json::string_view, std::size_t, json::error_code&) { return true; }
  // A key can arrive in pieces, for instance when it holds escapes; they gather in `key_` until
  // on_key brings the last one.
  bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
    key_.append(part.data(), part.size());
    return true;
  }
  bool on_key(json::string_view part, std::size_t, json::error_code& error) {
    key_.append(part.data(), part.size());
    if (!open_.back().insert(key_).second) {
      duplicate_ = key_.substr(0, 40);
      for (char& c : *duplicate_) {
        // Where char is signed, bytes above 0x7f are negative and fall under the first test; where
        // it is unsigned, the second catches them.
        if (c < 0x20 || c > 0x7e) c = '?';
      }
      // Stops the parse: the answer is known.
      error = json::make_error_code(json::error::extra_data);
      return false;
    }
    // Left uncleared, the next key would be appended to this one and no repeat would be found.
    key_.clear();
    return true;
  }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t, json::string_view, json::error_code&) { return true; }
  bool on_uint64(std::uint64_t, json::string_view, json::error_code&) { return true; }
  bool on_double(double, json::string_view, json::error_code&) { return true; }
  bool on_bool(bool, json::error_code&) { return true; }
  bool on_null(json::error_code&) { return true; }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

  std::optional<std::string> duplicate_;

 private:
  std::vector<std::set<std::string>> open_;
  std::string key_;
};

}  // namespace

std::optional<std::string> DuplicateKey(std::string_view text) {
  json::basic_parser<KeyWatch> parser(json::parse_options{});
  json::error_code error;
  // False says that no more text follows. The error is not looked at: it is set for a duplicate as
  // well as for bad JSON, and `duplicate_` tells which.
  parser.write_some(false, text.data(), text.size(), error);
  return parser.handler().duplicate_;
}
