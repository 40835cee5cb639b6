// The Windows C runtime names the SDK headers give modules on other platforms: they behave as
// the Windows functions do, except that an error never ends the program (the destination is
// emptied and the error returned) and _snprintf always terminates its output.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "Orbitersdk.h"

#ifndef _WIN32
namespace {

TEST(frame_Crt, CaseInsensitiveComparisons) {
    EXPECT_EQ(_stricmp("LEGS", "legs"), 0);
    EXPECT_EQ(stricmp("Legs", "LEGS"), 0);
    EXPECT_LT(_stricmp("abc", "ABD"), 0);
    EXPECT_GT(stricmp("b", "A"), 0);
    // The usual way to match a scenario line's tag.
    EXPECT_FALSE(strnicmp("legs 1 0.5", "LEGS", 4));
    EXPECT_FALSE(_strnicmp("LeGsX", "legsY", 4));
    EXPECT_TRUE(strnicmp("LEG 1", "LEGS", 4));
}

TEST(frame_Crt, BoundedCopiesAndAppends) {
    char buf[6];
    EXPECT_EQ(strcpy_s(buf, sizeof buf, "hello"), 0);   // exactly fits with its terminator
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(strcpy_s(buf, "hello!"), ERANGE);          // the array form: one too long
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(strcpy_s(buf, sizeof buf, nullptr), EINVAL);
    EXPECT_EQ(strcpy_s(nullptr, 4, "a"), EINVAL);

    EXPECT_EQ(strncpy_s(buf, "abcdefgh", 3), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(strncpy_s(buf, sizeof buf, "abcdefgh", 6), ERANGE);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(strncpy_s(buf, "abcdefgh", _TRUNCATE), STRUNCATE);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(strncpy_s(buf, "abc", _TRUNCATE), 0);
    EXPECT_STREQ(buf, "abc");

    EXPECT_EQ(strcat_s(buf, "de"), 0);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(strcat_s(buf, sizeof buf, "f"), ERANGE);   // no room for one more
    EXPECT_STREQ(buf, "");
    char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(strcat_s(unterminated, "d"), EINVAL);
    EXPECT_EQ(unterminated[0], '\0');
}

TEST(frame_Crt, FormattedOutput) {
    char buf[8];
    EXPECT_EQ(sprintf_s(buf, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(buf, "42-ab");
    EXPECT_EQ(sprintf_s(buf, sizeof buf, "%s", "12345678"), -1);   // does not fit: emptied
    EXPECT_STREQ(buf, "");

    EXPECT_EQ(_snprintf(buf, sizeof buf, "%d", 1234567), 7);
    EXPECT_STREQ(buf, "1234567");
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%s", "12345678"), -1);   // as on Windows: -1 when cut
    EXPECT_STREQ(buf, "1234567");                                   // but always terminated
    EXPECT_EQ(_snprintf(buf, 0, "%d", 1), -1);
}

}  // namespace
#endif
