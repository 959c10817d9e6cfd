/*
 * Checks the sign-out marker, a small file holding one decimal stamp in milliseconds. The table
 * covers the parser; the file tests let the writer raise the marker in a folder of their own and
 * read it back through signed_out_at() or as raw text. The rule behind them is that a new stamp is
 * larger than the one before, whatever the clock says, until the largest 64-bit number is reached.
 */
#include "signout_marker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/sign_out.h"
#include "platform/files.h"
#include "signin_dir.h"

namespace shared_signin {
namespace {

struct MarkerCase {
  const char* label;
  std::string text;
  std::int64_t stamp;
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
  *os << c.label;
}

class ParseMarkerTest : public testing::TestWithParam<MarkerCase> {};

// Zero stands for a missing marker and for an unreadable one alike. Numbers out of range are not
// clamped: 9223372036854775808 reads as 0, not as the largest value.
TEST_P(ParseMarkerTest, ReadsOneSignedNumberOrZero) {
  EXPECT_EQ(parse_marker(GetParam().text), GetParam().stamp);
}

// White space around the number is dropped, Unicode spaces included; what is left must be one
// optional sign and digits only. Two literals are split on purpose: "\x83" followed by 9 would be
// read as one longer hex escape, and "\0" followed by 2 as the octal escape \02. The length 3
// keeps the NUL in the text.
const MarkerCase kMarkerCases[] = {
    {"plain_with_line_feed", "1700000000000\n", 1700000000000},
    {"leading_space", " 42\n", 42},
    {"negative", "-5", -5},
    {"plus_sign", "+7", 7},
    {"tabs_and_crlf", "\t12\r\n", 12},
    {"unicode_white_space",
     "\xe2\x80\x83"
     "9\xc2\xa0",
     9},  // em space before, no-break space after
    {"largest", "9223372036854775807", INT64_MAX},
    {"smallest", "-9223372036854775808", INT64_MIN},
    {"exponent", "1e3", 0},
    {"inner_space", "4 2", 0},
    {"decimal_point", "4.0", 0},
    {"empty", "", 0},
    {"white_space_only", " \n", 0},
    {"plus_alone", "+", 0},
    {"minus_alone", "-", 0},
    {"two_signs", "+-5", 0},
    {"one_past_largest", "9223372036854775808", 0},
    {"one_past_smallest", "-9223372036854775809", 0},
    {"hex", "0x10", 0},
    {"not_utf8", "12\xff", 0},
    {"nul_inside",
     std::string("1\0"
                 "2",
                 3),
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseMarkerTest, testing::ValuesIn(kMarkerCases),
                         [](const auto& info) { return std::string(info.param.label); });

class MarkerFileTest : public testing::Test {
 protected:
  // Process id and test name keep tests that run at the same time apart. Leftovers are removed but
  // the folder is not created, because some tests depend on its absence.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("signin-marker-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write_marker(const std::string& text) {
    std::filesystem::create_directories(dir_);
    // The unnamed stream closes at the end of this statement, so the text is in the file before a
    // test reads it.
    std::ofstream(dir_ / "signed-out-at", std::ios::binary) << text;
  }
  std::string marker_text() {
    auto text = platform::read_file(dir_ / "signed-out-at");
    return text ? *text : "<missing>";
  }

  std::filesystem::path dir_;
};

TEST_F(MarkerFileTest, MissingMarkerReadsZero) {
  EXPECT_EQ(signed_out_at(dir_), 0);
}

TEST_F(MarkerFileTest, ReadsTheStampFromTheFile) {
  write_marker(" 42\n");
  EXPECT_EQ(signed_out_at(dir_), 42);
}

TEST_F(MarkerFileTest, WriterCreatesTheFolderAndWritesNow) {
  const auto before = now_ms();
  // Neither dir_ nor "nested" exists yet, so the writer has to create both levels.
  net::raise_sign_out_marker(dir_ / "nested");
  const auto stamp = signed_out_at(dir_ / "nested");
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, now_ms());
  EXPECT_EQ(platform::read_file(dir_ / "nested" / "signed-out-at").value(), std::to_string(stamp) + "\n");
}

// The stamp in the file lies far ahead of the clock, so the old value plus one wins over the
// present time. The new text is also one digit longer.
TEST_F(MarkerFileTest, FutureMarkerIsRaisedByOne) {
  write_marker("99999999999999\n");
  net::raise_sign_out_marker(dir_);
  EXPECT_EQ(marker_text(), "100000000000000\n");
}

// Garbage reads as 0, so the present time wins. The old text is longer than the new one, and a
// write that did not shorten the file would leave its tail behind.
TEST_F(MarkerFileTest, UnreadableMarkerIsOverwrittenWithNow) {
  write_marker("garbage that is longer than any number written later\n");
  const auto before = now_ms();
  net::raise_sign_out_marker(dir_);
  EXPECT_GE(signed_out_at(dir_), before);
  EXPECT_EQ(marker_text().find("garbage"), std::string::npos);
}

// Many of the 50 turns can fall within one millisecond. The clock then repeats itself, and only
// the step of one keeps the stamps rising.
TEST_F(MarkerFileTest, RaisesInTheSameMillisecondStillIncrease) {
  std::int64_t previous = 0;
  for (int i = 0; i < 50; ++i) {
    net::raise_sign_out_marker(dir_);
    const auto stamp = signed_out_at(dir_);
    EXPECT_GT(stamp, previous);
    previous = stamp;
  }
}

TEST_F(MarkerFileTest, LargestMarkerDoesNotOverflow) {
  write_marker("9223372036854775807\n");
  net::raise_sign_out_marker(dir_);
  EXPECT_EQ(marker_text(), "9223372036854775807\n");
}

// With the clock at 1000, a marker of 5000 gives 5001, while -5 gives max(1000, -4) = 1000.
// INT64_MAX has to be handled apart, since adding one to it would overflow a signed number.
TEST(NextMarkerStampTest, IsTheLargerOfNowAndCurrentPlusOne) {
  EXPECT_EQ(net::next_marker_stamp(1000, 0), 1000);
  EXPECT_EQ(net::next_marker_stamp(1000, 1000), 1001);
  EXPECT_EQ(net::next_marker_stamp(1000, 5000), 5001);
  EXPECT_EQ(net::next_marker_stamp(1000, -5), 1000);
  EXPECT_EQ(net::next_marker_stamp(1000, INT64_MAX), INT64_MAX);
}

}  // namespace
}  // namespace shared_signin
