/*
 * Checks the context the program starts from, with its settings, stored page files and decoded
 * window icon, and then the helper that runs work on a thread with a chosen stack size. The
 * context is built once and shared, read only, by the ContextTest cases.
 */
#include "main/context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/stack_thread.h"

namespace {

// Uses EXPECT because ASSERT cannot return from a function that has a result; an unreadable file
// is reported and gives an empty vector.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Needs four bytes from at onwards. The bytes 0, 0, 1, 0 give 1 << 8, that is 256.
std::uint32_t big_endian(const std::vector<std::uint8_t>& bytes, size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

class ContextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto built = shell::build_context_on_stack_thread();
    ASSERT_TRUE(built) << built.error().message;
    context = *built;
  }
  static inline std::shared_ptr<const webshell::Context> context;
};

TEST_F(ContextTest, CarriesTheEditionsSettings) {
  EXPECT_EQ(context->config.identifier, "io.velto.desktop.typing");
  EXPECT_EQ(context->config.product_name, "Velto-typing");
  EXPECT_EQ(context->config.version, "2.5.0");
  EXPECT_FALSE(context->config.publisher);
  EXPECT_EQ(context->config.app_scheme, "brellix-app");
}

TEST_F(ContextTest, PagesDecodeToTheirSources) {
  EXPECT_EQ(context->assets.keys(),
            (std::vector<std::string>{"/icon.png", "/index.html", "/splash.html", "/vazirmatn.woff2"}));
  for (const char* name : {"index.html", "splash.html"}) {
    auto asset = context->assets.load(std::string("/") + name);
    ASSERT_TRUE(asset) << name;
    EXPECT_EQ(asset->bytes, file_bytes(std::string(VELTO_SOURCE_DIR) + "/assets/" + name)) << name;
  }
  auto font = context->assets.load("/vazirmatn.woff2");
  ASSERT_TRUE(font);
  ASSERT_GE(font->bytes.size(), 4u);
  EXPECT_EQ(std::string(font->bytes.begin(), font->bytes.begin() + 4), "wOF2");
}

// Reads the fixed start of a PNG: 8 bytes of signature, then a header chunk of 4 length, 4 type,
// 13 data and 4 checksum bytes, 33 in all. Width therefore starts at 16 and height at 20.
TEST_F(ContextTest, AppMarkIsA256SquareRgbaPng) {
  auto icon = context->assets.load("/icon.png");
  ASSERT_TRUE(icon);
  const auto& png = icon->bytes;
  ASSERT_GE(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(big_endian(png, 16), 256u);
  EXPECT_EQ(big_endian(png, 20), 256u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 6);  // colour type RGBA
}

TEST_F(ContextTest, WindowIconIsTheMarkAt16PixelsRgba) {
  const auto& icon = context->window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 16u * 16u * 4u);
  // Four bytes a pixel, row by row, alpha last: (15, 0) reads byte 63.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 16 + x) * 4 + 3]; };
  // Transparent outside the keyboard, opaque violet in its middle.
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(15, 0), 0);
  // Column 2 of row 4, so byte 264; red, green, blue and alpha follow from there.
  const size_t middle = (4 * 16 + 2) * 4;  // left of the keys, inside the body
  EXPECT_EQ(icon.rgba[middle + 3], 255);
  EXPECT_GT(icon.rgba[middle + 2], icon.rgba[middle + 1]);  // more blue than green
}

TEST(StackThread, RunsTheWorkWithTheAskedStack) {
  size_t stack = 0;
  // The work writes stack by reference and the value is read right after the call, so the call
  // must not return before the work is done.
  auto ran = platform::run_on_stack_thread(8 * 1024 * 1024, "stack-test", [&stack] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(ran);
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

// One byte is below the least stack a thread may have, so the call must report an error and not
// run the work some other way.
TEST(StackThread, RefusedStackSizeIsAnError) {
  bool ran_work = false;
  auto ran = platform::run_on_stack_thread(1, "stack-test", [&ran_work] { ran_work = true; });
  EXPECT_FALSE(ran);
  EXPECT_FALSE(ran_work);
}

}  // namespace
