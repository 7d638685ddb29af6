// Prints the table of modes for the completion test, a row a line: the first word, the words
// the completion scripts offer after it, and its options, the three apart by tabs.
#include <cstdio>
#include <string>

#include "modes/mode_table.hpp"

int main() {
  for (const maskery::Mode& m : maskery::modes()) {
    std::string line(m.name);
    line.append("\t").append(m.completions).append("\t");
    for (const maskery::Option& o : m.options) {
      if (&o != m.options.data()) line.append(" ");
      line.append(o.name);
    }
    std::puts(line.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
