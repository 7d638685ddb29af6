// How a run fails: the exact message (its text from messages.hpp), the form in which main
// writes it, where it happened when that is a line of a file, and the exit status it gives.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/messages.hpp"

namespace maskery {

class Failure : public std::runtime_error {
 public:
  enum class Form {
    named,  // "<program name>: <text>\n"
    bare,   // the text exactly as it stands
  };

  Failure(Form form, std::string text)
      : std::runtime_error(text), form_(form), text_(std::move(text)) {}

  Form form() const noexcept { return form_; }
  const std::string& text() const noexcept { return text_; }

  // The exit status main gives it: 1, or what the mode's row in the table of modes says (2
  // for the modes whose 1 means "no"). Set on the exception in flight, which is then thrown
  // on with `throw;`, so that a WriteFailure stays one.
  int status() const noexcept { return status_; }
  void set_status(int status) noexcept { status_ = status; }

  // The line of a file it is about: the file's name as given (untrusted text, shown escaped
  // when rendered) and its line, counted from 1. Line 0: the failure is not about a line.
  Failure& at(std::string_view file, unsigned long line) {
    file_ = file;
    line_ = line;
    return *this;
  }
  const std::string& file() const noexcept { return file_; }
  unsigned long line() const noexcept { return line_; }

  // The bytes for standard error, under the given program name; a context and the line of a
  // file come after the name, as grep writes them: "maskery: FILE:LINE: text".
  std::string render(std::string_view program_name, std::string_view context = {}) const;

 private:
  Form form_;
  std::string text_;
  std::string file_;
  unsigned long line_ = 0;
  int status_ = 1;
};

// Standard output refused a write: the run cannot go on, whatever mode it is in.
class WriteFailure final : public Failure {
 public:
  explicit WriteFailure(std::string text) : Failure(Form::named, std::move(text)) {}
};

// The last component of the name the program was started under.
std::string_view program_name(const char* argv0) noexcept;

[[noreturn]] void usage();
[[noreturn]] void fail(std::string text);               // named form
[[noreturn]] void fail_bare(std::string text);          // bare form
[[noreturn]] void invalid_mask(std::string_view word);  // msg::invalid_mask, the word, "\n"

}  // namespace maskery
