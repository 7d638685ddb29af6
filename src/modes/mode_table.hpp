// The table of modes: for each first word, its reader and runner, its options, its lines of
// --help, whether a batch may run it, and the words the completion scripts offer after it.
// The command line, batch, --help and the completion test all read it, so that a new mode is
// one row (mode_table.cpp) beside its request, reader and runner.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "modes/options.hpp"
#include "modes/run_context.hpp"

namespace maskery {

struct Mode {
  std::string_view name;        // the first word
  std::string_view alias = {};  // a second spelling of it ("-h"), or empty
  // Reads the words (the first included) with the mode's reader and carries the request out
  // with its runner; made by `command<reader, runner>`.
  int (*command)(const Words& words, std::span<const Option> options,
                 const RunContext& ctx) = nullptr;
  std::span<const Option> options = {};  // read by read_options, listed by --help
  // Its lines of --help's usage, after "maskery " (the original forms' are the usage text).
  std::string_view synopsis = {};
  std::string_view summary = {};      // its lines of --help's list of forms
  std::string_view completions = {};  // the words the completion scripts offer after it
  bool in_batch = false;              // may be a line of a batch
  bool reads_input = false;           // reads standard input when no file is named
  int failure_status = 1;             // 1, or 2 for a mode whose status 1 means "no"
};

template <auto read, auto run>
int command(const Words& words, std::span<const Option> options, const RunContext& ctx) {
  return run(read(words, options), ctx);
}

// Every mode, in the order of --help.
std::span<const Mode> modes() noexcept;

// The row of a first word, or null: the original forms' reader names a word that is no mode.
const Mode* find_mode(std::string_view first_word) noexcept;

// Reads and carries out the words of one command (after --json): the one place where a
// failure gets its exit status, from the mode's row. Returns the exit status, or throws.
int run_command(std::span<const char* const> words, const RunContext& ctx);

// What --help writes: the usage text, then the table's lines.
std::string help_text();

}  // namespace maskery
