// The list options, one set for every mode that reads list files: a mode's request holds a
// ListOptions member, its row's options end with list_options<&Request::member>(), and its
// runner turns them into the ListForm that the list readers take (list_form), which checks
// the codes and statuses before any file is read.
#pragma once

#include <array>
#include <cstddef>

#include "lists/list_form.hpp"
#include "modes/options.hpp"
#include "modes/requests.hpp"

namespace maskery {

namespace list_options_detail {
template <auto member>
constexpr ListOptions& of(void* r) {
  using R = typename option_detail::Member<decltype(member)>::Request;
  return static_cast<R*>(r)->*member;
}
}  // namespace list_options_detail

template <auto member>
constexpr std::array<Option, 4> list_options() {
  using R = typename option_detail::Member<decltype(member)>::Request;
  namespace d = list_options_detail;
  return {{
      {"--delegated",
       {},
       {},
       {},
       "the files are the registries'\n"
       "delegated statistics: their ipv4 and ipv6 rows",
       [](void* r, std::string_view) { d::of<member>(r).delegated = true; },
       &kRequestTag<R>},
      {"--country",
       {},
       "cc[,cc]...",
       msg::need_country,
       "only the delegated rows of\nthese countries",
       [](void* r, std::string_view v) { d::of<member>(r).countries.push_back(v); },
       &kRequestTag<R>},
      {"--status",
       {},
       "s[,s]...",
       msg::need_status,
       "only the delegated rows of\nthese statuses: allocated, assigned, available, reserved",
       [](void* r, std::string_view v) { d::of<member>(r).statuses.push_back(v); },
       &kRequestTag<R>},
      {"--unmap",
       {},
       {},
       {},
       "items inside ::ffff:0:0/96\nare the IPv4 items they carry",
       [](void* r, std::string_view) { d::of<member>(r).unmap = true; },
       &kRequestTag<R>},
  }};
}

// A mode's options followed by the list options.
template <std::size_t A, std::size_t B>
constexpr std::array<Option, A + B> joined(const std::array<Option, A>& a,
                                           const std::array<Option, B>& b) {
  std::array<Option, A + B> out{};
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// The options as the list readers take them. Throws Failure for a country code that is not
// two letters, a status that is none of the four, and --country or --status without
// --delegated.
ListForm list_form(const ListOptions& options);

}  // namespace maskery
