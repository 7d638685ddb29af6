// maskery contains NETWORKS|--in LIST... ITEM...: whether every item lies inside the
// networks, as an exit status (grep's: 0 yes, 1 no, 2 an error).
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "modes/execute.hpp"
#include "modes/grep_sets.hpp"
#include "modes/list_options.hpp"

namespace maskery {

int contains_mode(const ContainsRequest& rq, const RunContext& ctx) {
  SkippedLines skipped(ctx.diag);
  const Union set =
      union_of(rq.networks, rq.lists, list_form(rq.list), rq.skip_bad ? &skipped : nullptr);
  skipped.finish();
  std::vector<std::string_view> outside;
  for (const auto word : rq.items) {
    const Item item = parse_word(word);
    if (!holds_item(set, item)) outside.push_back(word);
  }
  if (ctx.format == Format::json) {
    JsonWriter j;
    j.object().key("contains").boolean(outside.empty()).key("outside").array();
    for (const auto word : outside) j.string(word);
    j.end_array().end_object().end_line();
    ctx.out.write(j.text());
  }
  ctx.out.flush();
  return outside.empty() ? 0 : 1;
}

}  // namespace maskery
