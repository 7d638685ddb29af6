/*
 * Turns the collected list options into the ListForm that the list readers take, checking every
 * piece first. Country and status words are split at commas. Each country must be two ASCII
 * letters and is stored upper-case. Each status must map to a nonzero bit from delegated_status,
 * and the bits are ORed together. Any bad piece ends the run through fail.
 */
#include "modes/list_options.hpp"

#include <string>

#include "core/failure.hpp"
#include "core/messages.hpp"
#include "core/untrusted.hpp"
#include "lists/delegated.hpp"

namespace maskery {

namespace {

// Each comma-separated piece of the words, to f.
template <class F>
void each_piece(const std::vector<std::string_view>& words, F&& f) {
  // A word with no comma is one piece, and an empty piece between two commas is passed on too.
  for (std::string_view w : words) {
    for (;;) {
      const std::size_t comma = w.find(',');
      f(w.substr(0, comma));
      if (comma == std::string_view::npos) break;
      w.remove_prefix(comma + 1);
    }
  }
}

constexpr bool is_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

ListForm list_form(const ListOptions& options) {
  // Checked before any piece, so valid codes without --delegated still fail.
  if (!options.delegated && (!options.countries.empty() || !options.statuses.empty())) {
    fail(std::string(msg::filter_needs_delegated));
  }
  ListForm form;
  form.delegated = options.delegated;
  form.unmap = options.unmap;
  each_piece(options.countries, [&](std::string_view code) {
    if (code.size() != 2 || !is_letter(code[0]) || !is_letter(code[1])) {
      fail(std::string(msg::invalid_country).append(shown(code)));
    }
    // "se" and "SE" become the same entry, and a code given twice is pushed twice.
    form.countries.push_back({upper(code[0]), upper(code[1])});
  });
  each_piece(options.statuses, [&](std::string_view status) {
    const std::uint8_t bit = delegated_status(status);
    if (bit == 0) {
      fail(std::string(msg::invalid_status).append(shown(status)).append(msg::known_statuses));
    }
    // A status given twice sets the same bit, so repeats change nothing.
    form.statuses |= bit;
  });
  return form;
}

}  // namespace maskery
