/*
 * Strips a leading --json word, which switches the run to JSON output, then hands the remaining
 * words to run_command.
 */
#include "cli/run.hpp"

#include <string_view>

#include "modes/mode_table.hpp"

namespace maskery {

int run(std::span<const char* const> words, Sink& out, Diagnostics& diag) {
  RunContext ctx{Format::text, out, diag};
  if (!words.empty() && std::string_view(words[0]) == "--json") {
    ctx.format = Format::json;
    words = words.subspan(1);
  }
  return run_command(words, ctx);
}

}  // namespace maskery
