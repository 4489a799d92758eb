// The control socket's lines: requests that are one and only one request,
// replies whose values survive any bytes, and the facts of a session read
// back as they were written.

#include <gtest/gtest.h>

#include "src/common/version.hpp"
#include "src/control/control_protocol.hpp"
#include "src/control/session_report.hpp"

namespace quenlar {
namespace {

// A request is exactly three words joined by single spaces: the program name, a version and a
// lowercase verb. Doubled, leading or trailing spaces, upper case, a control byte in the version
// or a trailing NUL reject the line. Any version parses, 9.9 included.
TEST(ControlRequest, OnlyTheExactShapeIsARequest) {
  struct Case {
    std::string line;
    std::optional<ControlRequest> expected;
  };
  const Case cases[] = {
      {"quenlar 0.6.1 info", ControlRequest{ControlVerb::Info, "0.6.1"}},
      {"quenlar 9.9 attach", ControlRequest{ControlVerb::Attach, "9.9"}},
      {"quenlar 0.6.1 kill", ControlRequest{ControlVerb::Kill, "0.6.1"}},
      {"", std::nullopt},
      {"quenlar 0.6.1", std::nullopt},
      {"quenlar 0.6.1 info extra", std::nullopt},
      {"quenlar  0.6.1 info", std::nullopt},
      {" quenlar 0.6.1 info", std::nullopt},
      {"quenlar 0.6.1 info ", std::nullopt},
      {"quenlar 0.6.1 INFO", std::nullopt},
      {"other 0.6.1 info", std::nullopt},
      {std::string("quenlar 0.6\x01 info"), std::nullopt},
      {std::string("quenlar 0.6.1 info\0", 19), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_request(c.line);
    if (c.expected) {
      EXPECT_EQ(parsed, *c.expected) << c.line;
    } else {
      EXPECT_FALSE(parsed.has_value()) << c.line;
    }
  }
  // request_line yields the line with its newline; stripped of that, it parses back to the current
  // version.
  const std::string own = request_line(ControlVerb::Attach);
  ASSERT_TRUE(own.ends_with('\n'));
  EXPECT_EQ(parse_request(std::string_view(own).substr(0, own.size() - 1)),
            (ControlRequest{ControlVerb::Attach, std::string(kVersion)}));
}

TEST(ControlReply, ValuesAndListsSurviveAnyBytes) {
  const std::vector<std::string> values = {"", "plain", "two words", "100%", "a=b,c",
                                           std::string("\0\x1b\xff\n", 4), "\xc3\xa9t\xc3\xa9"};
  for (const auto& value : values) {
    const std::string encoded = encode_value(value);
    // Encoded values use only printable ASCII other than space and comma, so they can sit in
    // space-separated fields and comma-separated lists. As the bad inputs show, a lone, short or
    // non-hex percent sequence fails to decode.
    for (const char c : encoded) EXPECT_TRUE(c > ' ' && c <= '~' && c != ',') << encoded;
    EXPECT_EQ(decode_value(encoded), value);
  }
  EXPECT_EQ(decode_list(encode_list(values)), values);
  // An empty string decodes to an empty list, not a list of one empty value.
  EXPECT_EQ(decode_list(""), std::vector<std::string>{});
  for (const std::string_view bad : {"%", "%4", "%GG", "a b", "a,b"}) {
    EXPECT_FALSE(decode_value(bad).has_value()) << bad;
  }
}

TEST(ControlReply, MalformedLinesAreErrors) {
  // A reply is ok or error followed by name=value fields, separated by single spaces. Names are
  // lowercase, non-empty and unique, an error needs a reason name, and a DEL byte or a bare word
  // fails.
  for (const std::string_view line :
       {"", "yes", "ok a", "ok =1", "ok A=1", "ok a=1 a=2", "ok a=b c", "error", "error 1",
        "ok  a=1", "ok a=\x7f"}) {
    EXPECT_FALSE(parse_reply(line).has_value()) << line;
  }
  EXPECT_EQ(parse_reply("error too-long pid=4").has_value(), false);  // reasons are names
  // The hyphen rejected just before is not allowed in a reason name, but an underscore is.
  const auto error = parse_reply("error too_long pid=4");
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->ok);
  EXPECT_EQ(error->reason, "too_long");
}

TEST(SessionReport, FactsReadBackAsWritten) {
  SessionInfo info;
  info.pid = 4711;
  info.version = std::string(kVersion);
  info.address = "::1";
  info.port = 60001;
  info.client = "[2001:db8::1]:51234";
  info.last_heard = 1797455288;
  info.detached = false;
  info.cols = 120;
  info.rows = 40;
  info.started = 1797450000;
  info.command = "vim 'two words'";
  // The facts line contains no text key; stripped of its trailing newline, it parses back to the
  // same facts.
  const std::string line = reply_line(info_reply(info));
  EXPECT_EQ(line.find("key"), std::string::npos);
  const auto reply = parse_reply(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(reply.has_value()) << line;
  EXPECT_EQ(session_info_from(*reply), info);

  SessionInfo never_heard = info;
  never_heard.client.reset();
  never_heard.last_heard.reset();
  never_heard.detached = true;
  // An absent client and heard time survive the round trip as absent rather than as empty or zero.
  EXPECT_EQ(session_info_from(info_reply(never_heard)), never_heard);

  // The env value b=c,d holds both the field and the list separator, so the round trip checks that
  // encoding protects them.
  AttachGrant grant{4711, std::string(kVersion), "0.0.0.0", 60001, "CKm8y5KzUtn6nTCRFoNs3Q",
                    StartOptions{60001, 60999, "10.0.0.1", 256, {{"LANG", "C.UTF-8"}, {"A", "b=c,d"}},
                                 std::vector<std::string>{"htop", "-d", "5"}}};
  EXPECT_EQ(attach_grant_from(attach_reply(grant)), grant);
  // Without a command or env the grant still round-trips, absent staying absent.
  grant.options.command.reset();
  grant.options.env.clear();
  EXPECT_EQ(attach_grant_from(attach_reply(grant)), grant);

  // A reply without a field it needs is an error, not a session of zeros.
  ControlReply partial = info_reply(info);
  partial.fields.erase("port");
  EXPECT_FALSE(session_info_from(partial).has_value());
  // Even an error reply carries the version of the session that sent it.
  EXPECT_EQ(reply_version(error_reply("version", 4711)), std::string(kVersion));
}

}  // namespace
}  // namespace quenlar
