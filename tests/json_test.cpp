// The JSON writer: its punctuation case by case, and random values against a plain recursive
// writer of the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace maskery {
namespace {

// Each row pairs a rule with a captureless lambda, which converts to the plain function pointer
// the row holds, and with the exact text the writer must hold once that lambda has written into a
// fresh writer.
TEST(JsonWriter, Punctuation) {
  struct Row {
    const char* rule;
    void (*write)(JsonWriter&);
    const char* want;
  };
  const std::vector<Row> rows = {
      {"an empty object", [](JsonWriter& j) { j.object().end_object(); }, "{}"},
      {"an empty array", [](JsonWriter& j) { j.array().end_array(); }, "[]"},
      {"members apart by commas, no comma after a key",
       [](JsonWriter& j) { j.object().key("a").number(1).key("b").boolean(false).end_object(); },
       R"({"a":1,"b":false})"},
      {"elements apart by commas",
       [](JsonWriter& j) { j.array().null().plain_string("x").number(0).end_array(); },
       R"([null,"x",0])"},
      {"a nested value's first member takes no comma",
       [](JsonWriter& j) {
         // Trace: "a" takes its array with no comma, the first inner object is written as {} at
         // once, and the second object takes a comma because the array already holds a value.
         j.object().key("a").array().object().end_object().object().key("b").null();
         // number_text puts its text in as given: the expected output keeps "1.50" with its
         // trailing zero.
         j.end_object().end_array().key("c").object().key("d").number_text("1.50");
         j.end_object().end_object();
       },
       R"({"a":[{},{"b":null}],"c":{"d":1.50}})"},
      {"values at the top stand alone, a line each",
       [](JsonWriter& j) { j.object().end_object().end_line().array().end_array().end_line(); },
       "{}\n[]\n"},
      {"strings escaped; plain strings as they stand",
       [](JsonWriter& j) {
         j.array().string("a\"b\\c\n\t\r\x01\x7f").string("\xff\xc3\xa9").plain_string("::1");
         j.end_array();
       },
       "[\"a\\\"b\\\\c\\n\\t\\r\\u0001\x7f\",\"\xef\xbf\xbd\xc3\xa9\",\"::1\"]"},
      {"the largest number", [](JsonWriter& j) { j.number(UINT64_MAX); }, "18446744073709551615"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rule);
    // A new writer for each row, so that no open container or pending comma carries over from the
    // row before.
    JsonWriter j;
    r.write(j);
    EXPECT_EQ(j.text(), r.want);
  }
}

// clear drops the text written so far but keeps the nesting. The next number still follows the 2
// inside the open array, so it takes a comma, and the two closing calls close containers opened
// before the clear.
TEST(JsonWriter, ClearKeepsThePlaceInOpenValues) {
  JsonWriter j;
  j.object().key("head").number(1).key("items").array().number(2);
  EXPECT_EQ(j.text(), R"({"head":1,"items":[2)");
  j.clear();
  j.number(3).end_array().end_object().end_line();
  EXPECT_EQ(j.text(), ",3]}\n");
}

// A random value, and the plain reference: each container writes its own commas.
struct Value {
  // n serves both numbers and booleans, which take its parity.
  enum Kind { number, text, boolean, null, array, object } kind = null;
  std::uint64_t n = 0;
  std::string s;
  // The members, and in an object their keys, one a member. (Apart, not as pairs: a pair
  // needs its Value complete, which it is not yet here.)
  std::vector<Value> members;
  // Keys are drawn for arrays too but only read for objects, where keys[i] names members[i].
  std::vector<std::string> keys;
};

Value random_value(std::mt19937_64& rng, int depth) {
  Value v;
  // From depth 4 on, only the first four kinds, which are all scalars, can be drawn, so the
  // recursion ends.
  const int kinds = depth < 4 ? 6 : 4;
  v.kind = static_cast<Value::Kind>(rng() % static_cast<unsigned>(kinds));
  // Shifting by 0 to 63 bits gives numbers of every size, from full 64-bit values down to 0 and 1.
  v.n = rng() >> (rng() % 64);
  // Zero to four lowercase letters, so neither the reference nor the writer has anything to
  // escape.
  for (auto len = rng() % 5; len != 0; --len) v.s += static_cast<char>('a' + rng() % 26);
  if (v.kind == Value::array || v.kind == Value::object) {
    for (auto n = rng() % 4; n != 0; --n) {
      v.keys.push_back("k" + std::to_string(rng() % 100));
      v.members.push_back(random_value(rng, depth + 1));
    }
  }
  return v;
}

// Quotes are written without escaping, which holds only because random_value makes strings of
// lowercase letters and keys of "k" and digits.
std::string reference(const Value& v) {
  switch (v.kind) {
    case Value::number:
      return std::to_string(v.n);
    case Value::text:
      return '"' + v.s + '"';
    case Value::boolean:
      return v.n % 2 ? "true" : "false";
    case Value::null:
      return "null";
    case Value::array:
    case Value::object: {
      const bool obj = v.kind == Value::object;
      std::string s(1, obj ? '{' : '[');
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (i != 0) s += ',';
        if (obj) s += '"' + v.keys[i] + "\":";
        s += reference(v.members[i]);
      }
      return s + (obj ? '}' : ']');
    }
  }
  return {};
}

void write(JsonWriter& j, const Value& v) {
  switch (v.kind) {
    case Value::number:
      j.number(v.n);
      return;
    case Value::text:
      j.string(v.s);
      return;
    case Value::boolean:
      j.boolean(v.n % 2 != 0);
      return;
    case Value::null:
      j.null();
      return;
    case Value::array:
      j.array();
      for (const auto& m : v.members) write(j, m);
      j.end_array();
      return;
    case Value::object:
      j.object();
      // key returns the writer, so the member's value is written straight after its key.
      for (std::size_t i = 0; i < v.members.size(); ++i) write(j.key(v.keys[i]), v.members[i]);
      j.end_object();
      return;
  }
}

TEST(JsonWriter, RandomValuesAgainstAPlainWriter) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    // A line of one to three values at the top.
    std::string want;
    JsonWriter j;
    // One to three values at the top, each followed by end_line, matching the newline added to
    // want.
    for (auto n = 1 + rng() % 3; n != 0; --n) {
      const Value v = random_value(rng, 0);
      want += reference(v) + '\n';
      write(j, v);
      j.end_line();
    }
    ASSERT_EQ(j.text(), want) << "value " << i;
  }
}

// A plain escaper: a code point decoded at a time by its value (no overlong form, no
// surrogate, none past U+10FFFF), every other byte U+FFFD.
std::string escaped_reference(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    // The length comes from the lead byte: 0xf0 and up means 4, 0xe0 and up 3, 0xc0 and up 2. A
    // continuation byte (0x80 to 0xbf) met as a lead gets 0 and is invalid.
    const std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    // Lead bytes 0xf8 to 0xff are refused, and so is a sequence cut short by the end of the
    // string.
    bool valid = n != 0 && c < 0xf8 && i + n <= s.size();
    // The mask keeps the lead's payload bits: n=2 gives 0x1f, n=3 gives 0x0f, n=4 gives 0x07.
    std::uint32_t cp = c & (0x7f >> n);
    for (std::size_t k = 1; valid && k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      valid = (d & 0xc0) == 0x80;
      cp = cp << 6 | (d & 0x3f);
    }
    // The smallest value each length may encode. For example, c0 af decodes to 0x2f, which is
    // below 0x80, so it is overlong and replaced.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, ed a0 80 decodes to 0xd800, a surrogate, and f4 90 80 80 decodes to 0x110000,
    // past the top, so both are invalid.
    valid = valid && cp >= least[n] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
    if (valid) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xef\xbf\xbd";
      // Only the lead byte is replaced and the rest are read again. The cut f0 9f 98 before an
      // ASCII byte thus gives three U+FFFD, one each for f0, 9f and 98.
      ++i;
    }
  }
  return out + '"';
}

TEST(JsonWriter, RandomBytesEscapedAsAPlainEscaper) {
  std::mt19937_64 rng(7);
  // Pieces that random bytes rarely make: whole sequences, and sequences cut or out of range.
  const std::vector<std::string> pieces = {"\xc3\xa9",
                                           "\xe2\x82\xac",
                                           "\xf0\x9f\x98\x80",
                                           "\xed\x9f\xbf",
                                           "\xed\xa0\x80",
                                           "\xe0\x9f\xbf",
                                           "\xf4\x8f\xbf\xbf",
                                           "\xf4\x90\x80\x80",
                                           "\xc0\xaf",
                                           "\xf0\x9f\x98",
                                           "\"",
                                           "\\",
                                           "\x7f",
                                           "\x1f"};
  for (int i = 0; i < 400; ++i) {
    // Up to three stretches long, so that sequences fall across where one ends.
    std::string s;
    // The first 20 strings are under 64 bytes; the rest run to nearly 13000.
    const auto len = i < 20 ? rng() % 64 : rng() % 13000;
    while (s.size() < len) {
      // A quarter of the time a piece, a quarter a random byte, and half the time a printable
      // ASCII character.
      const auto pick = rng() % 4;
      if (pick == 0) {
        s += pieces[rng() % pieces.size()];
      } else if (pick == 1) {
        s += static_cast<char>(rng());
      } else {
        s += static_cast<char>(' ' + rng() % 95);
      }
    }
    JsonWriter j;
    // The string follows a plain element, so its escaped text must come after a comma.
    j.array().plain_string("x").string(s).end_array();
    ASSERT_EQ(j.text(), "[\"x\"," + escaped_reference(s) + "]") << "string " << i;
  }
}

}  // namespace
}  // namespace maskery
