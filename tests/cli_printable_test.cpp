// What the tool prints of a value: nothing in it can end a line, hide the rest of one or start
// one of its own, in whatever way a terminal or a CI log splits lines; text stays as written.
#include <gtest/gtest.h>

#include <string>

#include "cli/output.h"

namespace {

using zangt::tool::printable;

TEST(cli_printable, EscapesWhatCouldForgeALine) {
  struct Row {
    std::string value;
    const char *printed;
  };
  for (const Row &row : {
           Row{"com.nimbus.racer", "com.nimbus.racer"},
           Row{"a\n::error title=x::boom", "a\\n::error title=x::boom"},
           Row{"hidden\rshown", "hidden\\rshown"},
           Row{"tab\there", "tab\\there"},
           Row{"back\\slash", "back\\\\slash"},
           Row{std::string("nul\0byte", 8), "nul\\x00byte"},
           Row{"\x1b[31mred", "\\x1B[31mred"},
           Row{"del\x7f", "del\\x7F"},
           // Not UTF-8: a lone continuation byte, a truncated sequence, an overlong form, a
           // UTF-16 surrogate, a code point past U+10FFFF.
           Row{"\x80", "\\x80"},
           Row{"\xE2\x82", "\\xE2\\x82"},
           Row{"\xC0\xAF", "\\xC0\\xAF"},
           Row{"\xED\xA0\x80", "\\xED\\xA0\\x80"},
           Row{"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
           // UTF-8 that a reader may take for a line end or a reordering.
           Row{"a\xC2\x85::error::", "a\\u0085::error::"},
           Row{"a\xE2\x80\xA8"
               "b\xE2\x80\xA9",
               "a\\u2028b\\u2029"},
           Row{"\xE2\x80\xAEreversed", "\\u202Ereversed"},
           Row{"\xE2\x81\xA6isolate\xE2\x81\xA9", "\\u2066isolate\\u2069"},
           // UTF-8 a reader cannot see: a space other than U+0020, a format character.
           Row{"com.x\xC2\xA0", "com.x\\u00A0"},
           Row{"com.\xE2\x80\x8Bx", "com.\\u200Bx"},
           Row{"\xE2\x80\x83"
               "em\xE3\x80\x80ideographic",
               "\\u2003em\\u3000ideographic"},
           Row{"soft\xC2\xADhyphen\xEF\xBB\xBF", "soft\\u00ADhyphen\\uFEFF"},
           Row{"tag\xF3\xA0\x80\x81", "tag\\U000E0001"},
           // Other UTF-8 stays as written.
           Row{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE",
               "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
       }) {
    EXPECT_EQ(printable(row.value), row.printed) << row.printed;
  }
}

}  // namespace
