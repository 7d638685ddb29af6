// The registries' delegated statistics, one row a line:
//   REGISTRY|CC|TYPE|START|VALUE|DATE|STATUS[|ID[|...]]
// (the extended files add the eighth field and more, which are ignored). An ipv4 row holds
// VALUE addresses from START, any number of them, not only a power of two; an ipv6 row the
// prefix START/VALUE; asn rows are skipped, and so are the version line (its first field a
// number), the summary lines (STATUS "summary" in the sixth field), comments ("#") and
// blank lines. A row is kept when its country and status are among those asked for.
#pragma once

#include <string_view>

#include "lists/list_form.hpp"
#include "lists/list_line.hpp"

namespace maskery {

// The row in [b, e) (no newline) as an item (kind none for a line skipped or a row not
// kept): an ipv4 row as the range of its addresses, an ipv6 row as its prefix. Throws
// Failure ": <reason>: <text>" when the line is no row of the format.
Item delegated_row(const char* b, const char* e, const ListForm& form);

// The status word of a row as its DelegatedStatus bit, or 0 for another word.
std::uint8_t delegated_status(std::string_view word) noexcept;

}  // namespace maskery
