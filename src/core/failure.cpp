/*
 * Renders a Failure as the bytes for standard error, finds the name the program runs under, and
 * throws the program's failures, each a Failure of the named or bare form.
 */
#include "core/failure.hpp"

#include <cstring>
#include <string>

#include "core/untrusted.hpp"

namespace maskery {

std::string Failure::render(std::string_view name, std::string_view context) const {
  const bool placed = line_ != 0;
  // A bare failure with no context and no file line is written exactly as its text; with either
  // one, it still gets the "name: " head, like a named one.
  if (form_ == Form::bare && context.empty() && !placed) return text_;
  std::string s;
  s.reserve(name.size() + context.size() + text_.size() + 5);
  s.append(name).append(": ");
  if (!context.empty()) s.append(context).append(": ");
  if (placed) {
    s.append(shown(file_, std::string_view::npos)).append(":").append(std::to_string(line_));
    s.append(": ");
  }
  s.append(text_);
  if (form_ == Form::named) s.push_back('\n');
  return s;
}

std::string_view program_name(const char* argv0) noexcept {
  // "/usr/bin/maskery" gives "maskery"; a name ending in '/' gives an empty view.
  if (argv0 == nullptr || *argv0 == '\0') return "maskery";
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

void usage() {
  throw Failure(Failure::Form::bare, std::string(msg::usage));
}

void fail(std::string text) {
  throw Failure(Failure::Form::named, std::move(text));
}

void fail_bare(std::string text) {
  throw Failure(Failure::Form::bare, std::move(text));
}

void invalid_mask(std::string_view word) {
  // Bare form, so the newline is added here; nothing else adds one.
  std::string text(msg::invalid_mask);
  text.append(word).push_back('\n');
  fail_bare(std::move(text));
}

}  // namespace maskery
