#include "modes/execute.hpp"

#include <type_traits>

namespace maskery {

int execute(const FormRequest& request, const RunContext& ctx) {
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, ReportRequest>) {
          write_result(network_report(r.network), ctx.format, ctx.out);
        } else if constexpr (std::is_same_v<T, HostsRequest>) {
          write_result(mask_discover(r.count, r.af), ctx.format, ctx.out);
        } else if constexpr (std::is_same_v<T, PtrRequest>) {
          write_result(ptr_record(r.address, r.hostname, r.tree), ctx.format, ctx.out);
        } else if constexpr (std::is_same_v<T, StfRequest>) {
          write_result(stf(r.af, r.address), ctx.format, ctx.out);
        } else {
          static_assert(std::is_same_v<T, ZonesRequest>);
          write_result(reverse_zones(request_address(r.network), r.network.bits, r.style, r.cnames),
                       ctx.format, ctx.out);
        }
      },
      request);
  return 0;
}

}  // namespace maskery
