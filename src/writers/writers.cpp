// The writers of the forms: text lines, byte for byte, and JSON.
#include <charconv>
#include <cstring>
#include <string>

#include "core/json.hpp"
#include "writers/writers.hpp"

namespace maskery {

namespace {

// Appends into a run of sink memory reserved by the caller.
struct Appender {
  // The next free byte of the reserved run. No operator checks for room, so the caller reserves
  // enough for everything appended and hands the final p to commit.
  char* p;
  Appender& operator<<(std::string_view s) noexcept {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
    return *this;
  }
  Appender& operator<<(const Address& a) noexcept {
    p = format_address(p, a);
    return *this;
  }
  Appender& dec(unsigned long v) noexcept {
    // Twenty bytes hold the longest decimal of a 64-bit unsigned long, 18446744073709551615.
    p = std::to_chars(p, p + 20, v).ptr;
    return *this;
  }
  Appender& hex(unsigned long v) noexcept {
    p = std::to_chars(p, p + 16, v, 16).ptr;
    return *this;
  }
};

// An address as a JSON string: address text needs no escaping.
void json_address(JsonWriter& j, const Address& a) {
  char buf[kMaxAddressText + 1];  // format_address may store one byte past the text
  j.plain_string(std::string_view(buf, format_address(buf, a)));
}

// A double in fixed notation with the given number of decimals, exactly as printf's "%.*f"
// gives it: both write the correctly rounded decimal of the binary value. to_chars rather
// than printf, for batch runs of host counts (bench/run_scripts.sh).
std::string format_double(int decimals, double v) {
  char buf[512];  // 30 decimals of a value below 2^129 need about 70
  // With 0 decimals the value is rounded to a whole number with no point, so 255.6 gives "256".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// The listing of a report: the report so far, then the addresses as the elements of its
// "addresses" array, written by the listing itself.
void write_json_listing(const NetworkReport& r, JsonWriter& j, Sink& out) {
  // The JSON so far ends with the array's opening bracket. It goes to the sink and the writer's
  // text is cleared, so the listing's elements land right after it and the closing written next is
  // not preceded by a second copy.
  j.key("addresses").array();
  out.write(j.text());
  j.clear();
  list_addresses(r.first, r.last, out, ListStyle::json_elements);
  j.end_array().end_object().end_line();
  out.write(j.text());
}

}  // namespace

void write_result(const NetworkReport& r, Format f, Sink& out) {
  if (f == Format::text) {
    // When the address listing follows, every summary line starts with "; ", which sets it apart
    // from the address lines.
    const std::string_view pre = r.with_listing ? "; " : "";
    // The whole summary is written into this one 1024-byte reservation and committed once.
    Appender c{out.reserve(1024)};
    c << pre << "range:       " << r.first << " > " << r.last << "\n";
    if (r.af == Family::inet) {
      const std::uint32_t lo = r.first.v4_value(), hi = r.last.v4_value();
      c << pre << "range b10:   ";
      c.dec(lo) << " > ";
      c.dec(hi) << "\n" << pre << "range b16:   0x";
      c.hex(lo) << " > 0x";
      c.hex(hi) << "\n";
    }
    c << pre << "hosts:       " << r.hosts << "\n" << pre << "prefixlen:   ";
    c.dec(r.prefixlen) << "\n";
    if (r.af == Family::inet) {
      c << pre << "netmask:     " << r.netmask << "\n" << pre << "mask:        " << r.mask << "\n";
    } else {
      c << pre << "mask:        " << r.netmask << "\n";
    }
    // The summary is committed before the listing, which reserves and commits its own sink runs.
    out.commit(c.p);
    if (r.with_listing) list_addresses(r.first, r.last, out);
    return;
  }

  JsonWriter j;
  j.object().key("family").plain_string(family_name(r.af));
  j.key("range").object().key("first");
  json_address(j, r.first);
  j.key("last");
  json_address(j, r.last);
  j.end_object();
  if (r.af == Family::inet) {
    const std::uint32_t lo = r.first.v4_value(), hi = r.last.v4_value();
    // buf keeps "0x" in its first two bytes and to_chars writes after them. Each call overwrites
    // buf, so each returned view must be used before the next call.
    char buf[16] = {'0', 'x'};
    const auto hex = [&](std::uint32_t v) {
      return std::string_view(buf, std::to_chars(buf + 2, buf + sizeof buf, v, 16).ptr);
    };
    j.key("range_b10").object().key("first").number(lo).key("last").number(hi).end_object();
    j.key("range_b16").object().key("first").plain_string(hex(lo));
    j.key("last").plain_string(hex(hi)).end_object();
  }
  j.key("hosts").plain_string(r.hosts).key("prefixlen").number(r.prefixlen);
  // IPv4 reports both netmask and mask; IPv6 writes its netmask under the key "mask" alone.
  if (r.af == Family::inet) {
    j.key("netmask");
    json_address(j, r.netmask);
    j.key("mask");
    json_address(j, r.mask);
  } else {
    j.key("mask");
    json_address(j, r.netmask);
  }
  // The listing closes the array and the object itself, so returning here keeps them from being
  // closed twice.
  if (r.with_listing) {
    write_json_listing(r, j, out);
    return;
  }
  j.end_object().end_line();
  out.write(j.text());
}

void write_result(const HostsReport& r, Format f, Sink& out) {
  // Formatted once for both forms: the theoretical length to 30 decimals, the other two rounded to
  // whole numbers.
  const std::string theoretical = format_double(30, r.theoretical_len);
  const std::string working = format_double(0, r.working_len);
  const std::string hosts = format_double(0, r.hosts);
  if (f == Format::text) {
    out.write("theoretical len: " + theoretical + "\nworking len:     " + working +
              "\nhosts:           " + hosts + "\n");
    return;
  }
  JsonWriter j;
  j.object().key("family").plain_string(family_name(r.af));
  // working_len goes out as a bare JSON number through number_text, while theoretical_len and
  // hosts stay strings.
  j.key("theoretical_len").plain_string(theoretical).key("working_len").number_text(working);
  j.key("hosts").plain_string(hosts).end_object().end_line();
  out.write(j.text());
}

void write_result(const PtrRecord& r, Format f, Sink& out) {
  if (f == Format::text) {
    std::string s;
    // The separator "\tIN\tPTR\t" is 8 bytes and the newline 1, so 12 extra bytes cover them.
    s.reserve(r.name.size() + r.hostname.size() + 12);
    s.append(r.name).append("\tIN\tPTR\t").append(r.hostname).push_back('\n');
    out.write(s);
    return;
  }
  JsonWriter j;
  // The record's name and hostname go through string, the fixed words through plain_string.
  j.object().key("family").plain_string(family_name(r.af)).key("name").string(r.name);
  j.key("class").plain_string("IN").key("type").plain_string("PTR");
  j.key("hostname").string(r.hostname).end_object().end_line();
  out.write(j.text());
}

void write_result(const StfReport& r, Format f, Sink& out) {
  std::string network = "2002:";
  for (unsigned i = 0; i < 4; ++i) {
    if (i == 2) network += ':';
    network += kHexDigits[r.parent.byte(i) >> 4];
    network += kHexDigits[r.parent.byte(i) & 0xf];
  }
  network += "::/48";
  const std::string parent = address_string(r.parent);
  if (f == Format::text) {
    out.write("6to4 network:        " + network + "\nip version 4 parent: " + parent + "\n");
  } else {
    JsonWriter j;
    j.object().key("6to4_network").plain_string(network);
    j.key("ip_version_4_parent").plain_string(parent).end_object().end_line();
    out.write(j.text());
  }
}

void write_result(const ZonesReport& r, Format f, Sink& out) {
  std::string s;
  if (f == Format::text) {
    for (const auto& z : r.zones) s.append(z).push_back('\n');
    for (const auto& c : r.cnames)
      s.append(c.name).append("\tIN\tCNAME\t").append(c.target) += '\n';
    out.write(s);
    return;
  }
  JsonWriter j;
  j.object().key("family").plain_string(family_name(r.af)).key("zones").array();
  for (const auto& z : r.zones) j.string(z);
  j.end_array();
  // The cnames key appears only when asked for, whereas the text form writes whatever r.cnames
  // holds.
  if (r.with_cnames) {
    j.key("cnames").array();
    for (const auto& c : r.cnames) {
      j.object().key("name").string(c.name).key("target").string(c.target).end_object();
    }
    j.end_array();
  }
  j.end_object().end_line();
  out.write(j.text());
}

}  // namespace maskery
