// The two checks that guard what a page hands over: the installer's file name and the base64
// text of a chunk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "tovani/base64.h"
#include "tovani/installer_name.h"

namespace tovani {
namespace {

// Runs check_installer_name and decode_base64 through tables of labelled inputs, then through
// generated ones. A table row holds an input, a flag and one expected string, and the
// parameterised test compares that string with the result's value or with its error, as the flag
// says. The generated tests use fixed seeds, so a failing round comes back on the next run.
// Base64Decoder comes last, fed the same kind of random text cut into parts, and must join up to
// what was encoded.
struct NameCase {
  const char* label;
  std::string filename;
  std::string expected;  // the kept name, or the error text
  bool ok;
};

class InstallerNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(InstallerNameTest, SanitisesOrRefuses) {
  const NameCase& c = GetParam();
  auto name = check_installer_name(c.filename);
  if (c.ok) {
    // ASSERT stops the test here, because the next line dereferences name. The streamed error() is
    // evaluated only when the assertion fails, so it is not asked of a result that holds a value.
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, c.expected);
  } else {
    ASSERT_FALSE(name) << *name;
    EXPECT_EQ(name.error(), c.expected);
  }
}

// 124 letters plus the four of ".exe" make 128 bytes, the longest name accepted; one more letter
// makes 129. It must stay above the table, which reads it while globals are initialised in order
// of definition.
const std::string k124 = std::string(124, 'a');

// The rows expect the part after the last separator of either kind, without the dropped characters
// and the dots at both ends. "../Setup (1).EXE" becomes "Setup (1).EXE" and then "Setup1.EXE";
// "x/.." leaves nothing and is refused. A name that is both too long and of a wrong kind gets the
// name error, so the length has to be judged before the kind. The explicit length 11 keeps the
// bytes after the NUL in that row.
const NameCase kNameCases[] = {
    {"plain", "Setup.exe", "Setup.exe", true},
    {"both_separators", "a/b\\Setup.exe", "Setup.exe", true},
    {"dot_dot_in_path", "Setup.exe/../Setup.exe", "Setup.exe", true},
    {"parent_dirs_and_space", "../Setup (1).EXE", "Setup1.EXE", true},
    {"space_in_msi", "My App.MSI", "MyApp.MSI", true},
    {"windows_parent", "..\\..\\Windows\\evil.exe", "evil.exe", true},
    {"appimage_any_case", "Shell-2.5_x86.AppImage", "Shell-2.5_x86.AppImage", true},
    {"deb", "shell.deb", "shell.deb", true},
    {"leading_and_trailing_dots", "..hidden.exe..", "hidden.exe", true},
    {"non_ascii_dropped", "نصب-setup.exe", "-setup.exe", true},
    {"nul_and_controls_dropped", std::string("se\0t\nup.exe", 11), "setup.exe", true},
    {"trailing_separator", "dir/", "bad installer name", false},
    {"only_dots", "...", "bad installer name", false},
    {"empty", "", "bad installer name", false},
    {"only_dropped_characters", "  ***  ", "bad installer name", false},
    {"dots_after_separator", "x/..", "bad installer name", false},
    {"longest_allowed", k124 + ".exe", k124 + ".exe", true},
    {"one_byte_too_long_checked_first", k124 + "a.exe", "bad installer name", false},
    {"too_long_and_unsupported", k124 + "a.zip", "bad installer name", false},
    {"zip", "setup.zip", "unsupported installer kind", false},
    {"kind_without_dot", "setupexe", "unsupported installer kind", false},
    {"kind_before_dots_is_kept", "setup.exe.", "setup.exe", true},
    {"kind_only_inside", "setup.exe.txt", "unsupported installer kind", false},
};

// The label becomes part of the test's name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, InstallerNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(InstallerNameTest, KeptNamesNeverLeaveTheirFolder) {
  // Whatever the page sends, the name is one plain component.
  std::mt19937 random(7);
  const std::string pieces[] = {"/", "\\", ".", "..", "a", "Z", "-", "_", " ", "é", ".exe", ".MSI", "\0"};
  for (int round = 0; round < 20000; ++round) {
    std::string filename;
    // Zero to eleven pieces, so the empty name turns up too. Pieces such as "..", "/", "a" and
    // ".exe" can join into "../a.exe".
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) filename += pieces[random() % std::size(pieces)];
    auto name = check_installer_name(filename);
    // A refusal is a fine outcome for a random name; only kept names have to meet the conditions
    // below.
    if (!name) continue;
    // Must come before the front() check, since front() on an empty string is undefined.
    ASSERT_FALSE(name->empty());
    ASSERT_EQ(name->find_first_of("/\\"), std::string::npos) << filename;
    ASSERT_NE(name->front(), '.') << filename;
    ASSERT_LE(name->size(), 128u);
  }
}

// Both strings are std::string because input and decoded bytes may hold zeros, which would end a C
// string early.
struct Base64Case {
  const char* label;
  std::string text;
  std::string expected;  // the bytes, or the error text
  bool ok;
};

class DecodeBase64Test : public testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64Test, DecodesLenientlyOrRefuses) {
  const Base64Case& c = GetParam();
  auto bytes = decode_base64(c.text);
  if (c.ok) {
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, c.expected);
  } else {
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.expected);
  }
}

// Symbols left after the last whole group give the bytes they fill: one (6 bits) gives none, two
// (12 bits) give one, three (18 bits) give two. So "QUJDRA" is "ABC" plus "D". In "QR" the four
// spare bits are 0001, not zero, and the text still decodes to "A". Padding is optional, and the
// first '=' ends the reading, so even bad bytes behind it do no harm, while a bad byte before it
// refuses the whole text.
const Base64Case kBase64Cases[] = {
    {"one_group", "QUJD", "ABC", true},
    {"line_break_between_groups", "QUJD\nRA==", "ABCD", true},
    {"no_padding", "QUJDRA", "ABCD", true},
    {"garbage_after_padding_ignored", "QQ=garbage", "A", true},
    {"anything_after_padding_ignored", "QQ==\xff-_!", "A", true},
    {"url_safe_minus", "QUJD-", "bad base64", false},
    {"url_safe_underscore", "QU_D", "bad base64", false},
    {"non_ascii_byte", "QUJD\xc3\xa9", "bad base64", false},
    {"empty", "", "", true},
    {"only_white_space", " \t\r\n", "", true},
    {"white_space_inside_groups", "Q U\tJ\r\nD", "ABC", true},
    {"single_leftover_symbol", "QUJDR", "ABC", true},
    {"three_leftover_symbols", "QUJDRER", "ABCDD", true},
    {"leftover_bits_unchecked", "QR", "A", true},
    {"padding_first", "=QUJD", "", true},
    {"all_values", "+/+/", "\xfb\xff\xbf", true},
    {"zero_bytes", "AAAA", std::string(3, '\0'), true},
    {"bad_byte_after_good_groups", "QUJDQUJDQUJD*", "bad base64", false},
    {"nul_byte", std::string("QU\0JD", 5), "bad base64", false},
};

INSTANTIATE_TEST_SUITE_P(Texts, DecodeBase64Test, testing::ValuesIn(kBase64Cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DecodeBase64Test, RoundTripsAnyBytesWithWhiteSpaceAnywhere) {
  // Long inputs take the fast path for whole groups; white space drops them back to the slow
  // one mid-stream, and both must give the same bytes.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 2999 and are often no multiple of three, so the last group is often a
    // partial one.
    std::string bytes(random() % 3000, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::string text = test::encode_base64(bytes);
    std::string spaced;
    for (char c : text) {
      spaced += c;
      // Modulo 4 picks one of the literal's four characters and cannot reach its closing NUL,
      // which the decoder would refuse.
      if (random() % 97 == 0) spaced += " \r\n\t"[random() % 4];
    }
    auto plain = decode_base64(text);
    auto with_spaces = decode_base64(spaced);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(with_spaces);
    ASSERT_EQ(*plain, bytes);
    ASSERT_EQ(*with_spaces, bytes);
  }
}

// Every byte value in every place of the first two blocks a vectorised decoder would take:
// a symbol decodes, white space is skipped, '=' ends the data there, anything else refuses.
TEST(DecodeBase64Test, EachByteValueInEachPlaceOfALongText) {
  // 72 bytes are 24 groups of three, so the text has no padding. Changing only the first 64 places
  // leaves at least 32 good symbols behind each change.
  const std::string text = test::encode_base64(std::string(72, '\x5a'));  // 96 symbols
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    // isalnum gets the int from 0 to 255, not the char, which may be negative and would then be
    // outside its domain.
    const bool symbol = std::isalnum(value) != 0 || c == '+' || c == '/';
    if (symbol) continue;
    for (std::size_t at = 0; at < 64; ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at);
      std::string changed = text;
      changed[at] = c;
      auto bytes = decode_base64(changed);
      if (c == '=') {
        ASSERT_TRUE(bytes);
        // The text before the '=' is the yardstick, partial group included: at place 6, six
        // symbols give three bytes plus one.
        EXPECT_EQ(*bytes, *decode_base64(text.substr(0, at)));
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ASSERT_TRUE(bytes);
        // With one symbol gone, 95 remain: 23 groups and three symbols, which make 69 + 2 = 71
        // bytes.
        EXPECT_EQ(*bytes, *decode_base64(text.substr(0, at) + text.substr(at + 1)));
      } else {
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), "bad base64");
      }
    }
  }
}

// Parts cut anywhere, a group split between two, give the bytes of the whole; after a '='
// later parts give nothing, and a bad byte in a later part refuses that part.
TEST(Base64DecoderTest, PartsCutAnywhereGiveTheBytesOfTheWhole) {
  std::mt19937 random(5);
  // One decoder serves all the parts, as it has to remember a split group and a '=' already seen.
  // The first refused part ends the run, and the bytes joined so far are dropped.
  const auto decode_parts = [](const std::vector<std::string>& parts) -> platform::Result<std::string> {
    Base64Decoder decoder;
    std::string joined;
    for (const auto& part : parts) {
      std::vector<char> room(Base64Decoder::room_for(part.size()));
      auto written = decoder.decode(part, room.data());
      if (!written) return platform::unexpected(written.error());
      // Only the count that decode returns is valid; the rest of the room is filler.
      joined.append(room.data(), *written);
    }
    return joined;
  };
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 5000, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::string text = test::encode_base64(bytes);
    // Odd rounds get one line break at a random place, the very end included, so it may fall
    // inside a group or at a cut.
    if (round % 2 == 1) text.insert(random() % (text.size() + 1), "\r\n");
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < text.size();) {
      // The added 1 keeps a part from being empty, which would leave the loop stuck; the minimum
      // stops the last part at the end of the text.
      const std::size_t length = std::min<std::size_t>(random() % 300 + 1, text.size() - at);
      parts.push_back(text.substr(at, length));
      at += length;
    }
    auto joined = decode_parts(parts);
    ASSERT_TRUE(joined) << joined.error();
    ASSERT_EQ(*joined, bytes);
  }
  // "QUJ" and the "D" of the next part form one group, "ABC"; "QQ=" adds "A" and ends the data.
  // The star in the third part and the good group in the fourth then count for nothing.
  auto ended = decode_parts({"QUJ", "DQQ=", "=*garbage", "QUJD"});
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, "ABCA");
  auto refused = decode_parts({"QUJD", "QU*D"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "bad base64");
}

}  // namespace
}  // namespace tovani
