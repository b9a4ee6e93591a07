// The JSON scanner alone: the events it reports for a text, and where it says a text goes wrong.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dos/export/export_input.h"
#include "dos/export/json_scanner.h"

namespace {

namespace du_export = pc::dos::du_export;

// Writes each event as a short word; stops with a problem at the key "stop".
class Recorder {
 public:
  bool start_object() { return put("{"); }
  bool end_object() { return put("}"); }
  bool start_array() { return put("["); }
  bool end_array() { return put("]"); }
  bool key(std::string_view key) { return key != "stop" && put("k:" + std::string(key)); }
  bool string(std::string_view text) { return put("s:" + std::string(text)); }
  bool number(const du_export::JsonNumber& n) {
    if (!n.integer) return put("f:" + std::to_string(n.value));
    return put((n.negative ? "-" : "") + std::to_string(n.magnitude));
  }
  bool literal(du_export::JsonLiteral l) {
    return put(l == du_export::JsonLiteral::null ? "null" : l == du_export::JsonLiteral::truth ? "true" : "false");
  }
  std::string problem() const { return "stopped"; }

  std::string events;

 private:
  bool put(const std::string& word) {
    events += events.empty() ? word : " " + word;
    return true;
  }
};

struct Outcome {
  bool ok;
  std::string events, error;
};

Outcome scan(std::string_view text) {
  du_export::MemoryInput input(text);
  Recorder recorder;
  du_export::JsonScanner<Recorder> scanner(input, recorder);
  Outcome out;
  out.ok = scanner.run(out.error);
  out.events = recorder.events;
  return out;
}

TEST(JsonScanner, ReportsEveryTokenInOrder) {
  struct Case {
    const char* text;
    const char* events;
  };
  const Case cases[] = {
      {R"( [1, -2, 0, 18446744073709551615] )", "[ 1 -2 0 18446744073709551615 ]"},
      {R"({"a": {}, "b": [], "c": [true, false, null]})", "{ k:a { } k:b [ ] k:c [ true false null ] }"},
      // Whole numbers written with a fraction or an exponent come as integers; fractions and integers
      // past 64 bits as values.
      {R"([2.5, 1e3, -1.5E+2, 18446744073709551616])", "[ f:2.500000 1000 -150 f:18446744073709551616.000000 ]"},
      // Escapes decoded, a surrogate pair as one UTF-8 character, other bytes as they are.
      {"[\"a\\\"b\\\\c\\/\\n\", \"\\u00e9\\ud83d\\ude00\", \"\xff raw\"]",
       "[ s:a\"b\\c/\n s:\xc3\xa9\xf0\x9f\x98\x80 s:\xff raw ]"},
      {"\t\r\n\"only\"\n", "s:only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome out = scan(c.text);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.events, c.events);
  }
}

TEST(JsonScanner, NamesWhereAndWhyATextIsNotJson) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[1,]", "malformed JSON at byte 3: a value was expected"},
      {"[1 2]", "malformed JSON at byte 3: a comma or ']' was expected"},
      {"{\"a\" 1}", "malformed JSON at byte 5: a colon was expected"},
      {"{1:2}", "malformed JSON at byte 1: a quoted key was expected"},
      {"{\"a\":1]", "malformed JSON at byte 6: a comma or '}' was expected"},
      {"[01]", "malformed JSON at byte 2: a comma or ']' was expected"},
      {"[1.]", "malformed JSON at byte 3: a number's fraction without digits"},
      {"[\"\\x\"]", "malformed JSON at byte 3: an unknown escape in a string"},
      {"[\"\\ud800\"]", "malformed JSON at byte 8: a \\u escape is half of a surrogate pair"},
      {"[1] [2]", "malformed JSON at byte 4: more text after the export's end"},
      {"[[1,", "the export ends early, at byte 4 (the file is truncated)"},
      // An event that stops the scan: its problem, where its token begins.
      {"[{\"a\":1,\"stop\":2}]", "stopped (at byte 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome out = scan(c.text);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, c.error);
  }
}

}  // namespace
