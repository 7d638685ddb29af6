// The one reader of the modes' options, in the manner of getopt_long: a table of long names
// with their short aliases, an option's value as the next word or after "=", options
// anywhere among the other words until "--", an option given again taken again. Every
// option of every mode is one row of such a table (see mode_table.cpp), so that a new option
// is one line there and the reading, --help and the completion test follow.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/messages.hpp"

namespace maskery {

// The words of a command line (or of a batch line), the first word included and counted from
// 1 as the messages count them; word(k) is null past the end.
struct Words {
  std::span<const char* const> w;
  std::size_t size() const noexcept { return w.size(); }
  const char* operator()(std::size_t k) const noexcept {
    return k <= w.size() ? w[k - 1] : nullptr;
  }
};

// The tag of a request type, so that an option is only ever handed the request it was made
// for (see read_options).
template <class Request>
inline constexpr char kRequestTag = 0;

struct Option {
  std::string_view name;   // "--except"
  std::string_view alias;  // "-v", or empty
  std::string_view value;  // the name of its value in --help ("file"); empty: a flag
  std::string_view needs;  // the failure when the value is missing ("option --except needs a file")
  // Its text in --help, after the names of the modes that take it; "\n" starts a new line.
  // Empty: listed with the option before it ("--invert, --count, ...").
  std::string_view help;
  void (*take)(void* request, std::string_view value);
  const char* owner;  // kRequestTag of the request type that take() writes to
};

namespace option_detail {
template <class M>
struct Member;
template <class T, class R>
struct Member<T R::*> {
  using Request = R;
};
}  // namespace option_detail

// An option without a value that sets a bool member: flag<&GrepRequest::invert>(...).
template <auto member>
constexpr Option flag(std::string_view name, std::string_view alias, std::string_view help) {
  using R = typename option_detail::Member<decltype(member)>::Request;
  return {name,
          alias,
          {},
          {},
          help,
          [](void* r, std::string_view) { static_cast<R*>(r)->*member = true; },
          &kRequestTag<R>};
}

// An option with a value, repeatable, each value added to a vector member in the order given:
// each<&MergeRequest::excepts>("--except", "file", msg::need_option_file, ...).
template <auto member>
constexpr Option each(std::string_view name, std::string_view value, std::string_view needs,
                      std::string_view help) {
  using R = typename option_detail::Member<decltype(member)>::Request;
  return {name,
          {},
          value,
          needs,
          help,
          [](void* r, std::string_view v) { (static_cast<R*>(r)->*member).push_back(v); },
          &kRequestTag<R>};
}

// An option with a value, a later one replacing an earlier one; the value stays a word, which
// the mode converts: value<&MergeRequest::reduce>(...).
template <auto member>
constexpr Option value(std::string_view name, std::string_view value_name, std::string_view needs,
                       std::string_view help) {
  using R = typename option_detail::Member<decltype(member)>::Request;
  return {name,           {},
          value_name,     needs,
          help,           [](void* r, std::string_view v) { static_cast<R*>(r)->*member = v; },
          &kRequestTag<R>};
}

// Whether "-" and a digit ("-5") is an option or a word: a word for the modes whose words
// are numbers, so that the number's own reader names it.
enum class DashDigit { option, word };

// Reads words[from] to the last: each option into the request as it comes, and every other
// word handed to on_word(k) with its place k, in order, so that the mode checks its words
// and the options in the order they stand. "-" alone is a word; "--" ends the options.
// Throws msg::json_first for --json and "invalid option: WORD" for any other word that
// starts with "-" and is no option. Returns the option that the words end before its value
// came, or null: its failure is a word missing at the end, as the mode's own missing words
// are, and the mode names them in its order (fail_missing_value).
template <class Request, class OnWord>
[[nodiscard]] const Option* read_options(const Words& words, std::size_t from,
                                         std::span<const Option> options, Request& request,
                                         OnWord&& on_word,
                                         DashDigit dash_digit = DashDigit::option) {
  bool open = true;
  for (std::size_t k = from; k <= words.size(); ++k) {
    const std::string_view w = words(k);
    const bool word = !open || w.size() < 2 || w[0] != '-' ||
                      (dash_digit == DashDigit::word && w[1] >= '0' && w[1] <= '9');
    if (word) {
      on_word(k);
      continue;
    }
    if (w == "--") {
      open = false;
      continue;
    }
    if (w == "--json") fail(std::string(msg::json_first));
    const Option* found = nullptr;
    std::string_view value;
    for (const Option& o : options) {
      if (w == o.name || (!o.alias.empty() && w == o.alias)) {
        found = &o;
        if (!o.value.empty()) {
          if (k == words.size()) return &o;
          value = words(++k);
        }
        break;
      }
      if (!o.value.empty() && w.size() > o.name.size() && w.starts_with(o.name) &&
          w[o.name.size()] == '=') {
        found = &o;
        value = w.substr(o.name.size() + 1);
        break;
      }
    }
    if (found == nullptr) fail(std::string(msg::invalid_option).append(w));
    if (found->owner != &kRequestTag<Request>) throw std::logic_error("option of another mode");
    found->take(&request, value);
  }
  return nullptr;
}

// The failure of an option whose value is missing (read_options), if there is one.
inline void fail_missing_value(const Option* option) {
  if (option != nullptr) fail(std::string(option->needs));
}

}  // namespace maskery
