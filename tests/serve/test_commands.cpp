// What fleet serve makes of a viewer's messages: each kind of command read with its values, and
// every malformed or out-of-range message refused with a reason, never half read; and which
// addresses it listens on without a token, and its tokens.
#include <gtest/gtest.h>

#include <string>

#include "commands.h"
#include "server.h"

namespace {

using fleet::serve::Command;
using fleet::serve::parse_command;

TEST(ServeCommands, EachKindIsRead) {
    Command c;
    std::string why;
    // Parsing is asserted rather than expected, because the checks after it read fields that mean
    // nothing when the message was refused.
    ASSERT_TRUE(parse_command(R"({"type":"key","key":"N","down":true,"mods":["shift","ctrl"]})", &c, &why)) << why;
    EXPECT_EQ(c.kind, Command::Kind::kKey);
    EXPECT_EQ(c.key, static_cast<DWORD>(OAPI_KEY_N));
    EXPECT_TRUE(c.down);
    // The size is asserted before the two entries are indexed. Modifiers keep the order of the
    // message, and the plain names "shift" and "ctrl" become the left-hand keys.
    ASSERT_EQ(c.modifiers.size(), 2u);
    EXPECT_EQ(c.modifiers[0], static_cast<DWORD>(OAPI_KEY_LSHIFT));
    EXPECT_EQ(c.modifiers[1], static_cast<DWORD>(OAPI_KEY_LCONTROL));

    ASSERT_TRUE(parse_command(R"({"type":"key","key":"F3","down":false})", &c, &why)) << why;
    EXPECT_EQ(c.key, static_cast<DWORD>(OAPI_KEY_F3));
    EXPECT_FALSE(c.down);
    // The same Command goes through each parse, so this also shows that the two modifiers left by
    // the N message are cleared when a message has no "mods".
    EXPECT_TRUE(c.modifiers.empty());

    ASSERT_TRUE(parse_command(R"({"type":"pause","on":true})", &c, &why));
    EXPECT_EQ(c.kind, Command::Kind::kPause);
    EXPECT_TRUE(c.on);
    // 100 is accepted here, while the malformed cases refuse 0, -1 and 1e9, so the limits are
    // above zero at the bottom and below 1e9 at the top.
    ASSERT_TRUE(parse_command(R"({"type":"tacc","value":100})", &c, &why));
    EXPECT_EQ(c.kind, Command::Kind::kTimeAccel);
    EXPECT_DOUBLE_EQ(c.value, 100);
    ASSERT_TRUE(parse_command(R"({"type":"focus","vessel":"EV1"})", &c, &why));
    EXPECT_EQ(c.text, "EV1");
    ASSERT_TRUE(parse_command(R"({"type":"answer","text":""})", &c, &why));   // an empty answer is an answer
    EXPECT_EQ(c.kind, Command::Kind::kAnswer);
    EXPECT_EQ(c.text, "");
    ASSERT_TRUE(parse_command(R"({"type":"camera","mode":1})", &c, &why));
    EXPECT_EQ(c.mode, 1);
    // The name is optional for a save and its absence reads as empty text. A name of the wrong
    // type is still refused, as the malformed case with 5 shows.
    ASSERT_TRUE(parse_command(R"({"type":"save"})", &c, &why));
    EXPECT_EQ(c.kind, Command::Kind::kSave);
    EXPECT_EQ(c.text, "");
    ASSERT_TRUE(parse_command(R"({"type":"script","name":"servicing.lua"})", &c, &why));
    EXPECT_EQ(c.text, "servicing.lua");
    ASSERT_TRUE(parse_command(R"({"type":"control","extra":[1,2,3]})", &c, &why));   // unknown fields are left
    EXPECT_EQ(c.kind, Command::Kind::kControl);
}

TEST(ServeCommands, MalformedMessagesAreRefusedWithAReason) {
    // One character over the limit, the shortest text that must be refused for its length.
    const std::string long_text(fleet::serve::kMaxText + 1, 'x');
    // The cases run from text that is no JSON, through JSON that is no object, to objects with a
    // missing, unknown, wrongly typed or out-of-range field. Types are not converted: 1 is no
    // boolean for "down", and "10" is no number for "value".
    const char* const cases[] = {
        "",
        "not json",
        "{\"type\":\"pause\",\"on\":true",   // cut short
        "[\"pause\"]",
        "42",
        "{}",
        "{\"type\":null}",
        "{\"type\":\"warp\"}",
        "{\"type\":\"key\",\"key\":\"NOPE\",\"down\":true}",
        "{\"type\":\"key\",\"key\":\"N\"}",
        "{\"type\":\"key\",\"key\":\"N\",\"down\":1}",
        "{\"type\":\"key\",\"key\":7,\"down\":true}",
        "{\"type\":\"key\",\"key\":\"N\",\"down\":true,\"mods\":\"shift\"}",
        "{\"type\":\"key\",\"key\":\"N\",\"down\":true,\"mods\":[\"hyper\"]}",
        "{\"type\":\"pause\"}",
        "{\"type\":\"tacc\",\"value\":\"10\"}",
        "{\"type\":\"tacc\",\"value\":0}",
        "{\"type\":\"tacc\",\"value\":-1}",
        "{\"type\":\"tacc\",\"value\":1e9}",
        "{\"type\":\"focus\"}",
        "{\"type\":\"focus\",\"vessel\":\"\"}",
        "{\"type\":\"camera\",\"mode\":2}",
        "{\"type\":\"camera\",\"mode\":0.5}",
        "{\"type\":\"script\"}",
        "{\"type\":\"save\",\"name\":5}",
    };
    for (const char* m : cases) {
        Command c;
        // A marker that a refused message must leave in place. A parser that filled in the Command
        // before it had checked everything could overwrite it.
        c.text = "untouched";
        std::string why;
        EXPECT_FALSE(parse_command(m, &c, &why)) << m;
        EXPECT_FALSE(why.empty()) << m;
        EXPECT_EQ(c.text, "untouched") << m;
    }
    // These messages are built at run time. The last is balanced JSON nested 5000 arrays deep,
    // which a parser recursing without a depth limit could answer by exhausting the stack instead
    // of returning false.
    for (const std::string& m : {"{\"type\":\"focus\",\"vessel\":\"" + long_text + "\"}",
                                 "{\"type\":\"answer\",\"text\":\"" + long_text + "\"}",
                                 std::string(5000, '[') + std::string(5000, ']')}) {
        Command c;
        std::string why;
        // Only the first 40 characters are printed, since a failure would otherwise dump the whole
        // message.
        EXPECT_FALSE(parse_command(m, &c, &why)) << m.substr(0, 40);
    }
}

// Names match by exact case, so "n" is unknown although "N" is a key. An unknown or empty name
// gives 0.
TEST(ServeCommands, KeyNamesAreTheScriptsOnes) {
    EXPECT_EQ(fleet::serve::key_code("N"), static_cast<DWORD>(OAPI_KEY_N));
    EXPECT_EQ(fleet::serve::key_code("NUMPADENTER"), static_cast<DWORD>(OAPI_KEY_NUMPADENTER));
    EXPECT_EQ(fleet::serve::key_code("n"), 0u);
    EXPECT_EQ(fleet::serve::key_code(""), 0u);
}

}  // namespace

namespace {

// Which addresses count as loopback decides whether a token is required.
TEST(ServeSafety, LoopbackAddressesAndTokens) {
    for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(fleet::serve::is_loopback(a)) << a;
    for (const char* a : {"0.0.0.0", "::", "192.0.2.2", "10.0.0.1", "", "localhost.example", "127.0.0.1 "})
        EXPECT_FALSE(fleet::serve::is_loopback(a)) << a;
    // Two tokens are made so that a constant result would show. Each is 32 lower-case hex digits,
    // which can carry 128 bits.
    const std::string t1 = fleet::serve::make_token(), t2 = fleet::serve::make_token();
    EXPECT_EQ(t1.size(), 32u);
    EXPECT_EQ(t1.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(fleet::serve::same_secret(t1, t1));
    EXPECT_FALSE(fleet::serve::same_secret(t1, t2));
    // Length counts as well as content: the token short of its last digit, with one digit added,
    // or replaced by nothing must not match.
    EXPECT_FALSE(fleet::serve::same_secret(t1, t1.substr(0, 31)));
    EXPECT_FALSE(fleet::serve::same_secret(t1, t1 + "0"));
    EXPECT_FALSE(fleet::serve::same_secret(t1, ""));
}

}  // namespace
