/*
 * Unit tests for the steps a kitty graphics command passes through before it reaches a screen.
 * split_kitty_command and parse_kitty_keys handle the text, decode_kitty_payload and
 * kitty_payload_length handle the payload, kitty_image_size reads the decoded bytes,
 * expand_to_rgba converts raw pixels, and KittyImageStore keeps images. with() builds an expected
 * KittyCommand by changing a default one, so each parse case states only the fields it expects to
 * differ. The PrintTo overload lets gtest show every key of a mismatched command.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <optional>
#include <ostream>
#include <string>

#include "vt/src/kitty/kitty_command.hpp"
#include "vt/src/kitty/kitty_pixels.hpp"
#include "vt/tests/support/image_encoders.hpp"

namespace quenlar {

void PrintTo(const KittyCommand& c, std::ostream* out) {
  // Character keys hold 0 when unset, printed as none so a default field cannot be read as a
  // control character.
  const auto ch = [](char v) { return v == 0 ? std::string("none") : std::string(1, v); };
  *out << "a=" << ch(c.action) << " t=" << ch(c.medium) << " f=" << c.format << " o=" << ch(c.compression)
       << " i=" << c.image_id << " I=" << c.image_number << " p=" << c.placement_id << " m=" << c.more
       << " q=" << c.quiet << " s=" << c.width << " v=" << c.height << " c=" << c.columns << " r=" << c.rows
       << " d=" << ch(c.delete_target) << " C=" << c.cursor_policy << " U=" << c.placeholder;
}

namespace {

// Wraps a width and height in an optional so table cases compare directly with kitty_image_size's
// result.
std::optional<ImageSize> size(std::int32_t w, std::int32_t h) { return ImageSize{w, h}; }

// Takes a plain function pointer: the captureless lambdas in the tables convert to it. The change
// is applied to a default KittyCommand.
KittyCommand with(void (*change)(KittyCommand&)) {
  KittyCommand c;
  change(c);
  return c;
}

// Numbers saturate at each key's cap, not wrap: f stops at 1000, i at 4294967295, s and v at
// 2147483647, c and r at 10000, q at 2. A negative or non-numeric value leaves the default, and
// digits before junk still count, as in i=12abc. Any nonzero m, U or C turns the flag on, so m=-1
// and m=007 are true while U=000 is false. A repeated key keeps its last value.
TEST(KittyKeys, ParsesEachKeyAndLimitsItsRange) {
  const struct {
    const char* keys;
    KittyCommand want;
  } cases[] = {
      {"", {}},
      {"a=T", with([](KittyCommand& c) { c.action = 'T'; })},
      {"a=Tx", with([](KittyCommand& c) { c.action = 'T'; })},
      {"a=T,a", {}},  // an empty character value gives the default
      {"t=f", with([](KittyCommand& c) { c.medium = 'f'; })},
      {"o=z", with([](KittyCommand& c) { c.compression = 'z'; })},
      {"d=I", with([](KittyCommand& c) { c.delete_target = 'I'; })},
      {"f=24", with([](KittyCommand& c) { c.format = 24; })},
      {"f=100", with([](KittyCommand& c) { c.format = 100; })},
      {"f=5000", with([](KittyCommand& c) { c.format = 1000; })},
      {"f=", with([](KittyCommand& c) { c.format = 0; })},
      {"f", with([](KittyCommand& c) { c.format = 0; })},
      {"i=4294967295", with([](KittyCommand& c) { c.image_id = 4294967295u; })},
      {"i=4294967296", with([](KittyCommand& c) { c.image_id = 4294967295u; })},
      {"i=99999999999999999999999", with([](KittyCommand& c) { c.image_id = 4294967295u; })},
      {"i=-5", {}},
      {"i=-", {}},
      {"i=12abc", with([](KittyCommand& c) { c.image_id = 12; })},
      {"I=7,p=9", with([](KittyCommand& c) {
         c.image_number = 7;
         c.placement_id = 9;
       })},
      {"q=1", with([](KittyCommand& c) { c.quiet = 1; })},
      {"q=9", with([](KittyCommand& c) { c.quiet = 2; })},
      {"s=3000000000,v=2147483647", with([](KittyCommand& c) {
         c.width = 2147483647;
         c.height = 2147483647;
       })},
      {"c=20000,r=10000", with([](KittyCommand& c) {
         c.columns = 10000;
         c.rows = 10000;
       })},
      {"m=1", with([](KittyCommand& c) { c.more = true; })},
      {"m=-1", with([](KittyCommand& c) { c.more = true; })},
      {"m=007", with([](KittyCommand& c) { c.more = true; })},
      {"m=0,U=000", {}},
      {"m=x", {}},
      {"U=3", with([](KittyCommand& c) { c.placeholder = true; })},
      {"C=1", with([](KittyCommand& c) { c.cursor_policy = true; })},
      {"C=-1", {}},
      {"C=0", {}},
      // Items of the wrong shape and unknown keys are passed over.
      {"ab=1,=1,x=2,i5,,a=p", with([](KittyCommand& c) { c.action = 'p'; })},
      {"a=T,f=24,s=2,v=1", with([](KittyCommand& c) {
         c.action = 'T';
         c.format = 24;
         c.width = 2;
         c.height = 1;
       })},
      {"i=1,i=2", with([](KittyCommand& c) { c.image_id = 2; })},
  };
  // Each keys string is parsed on its own and compared as a whole command, so a stray change to
  // any other field also fails the case.
  for (const auto& c : cases) EXPECT_EQ(parse_kitty_keys(c.keys), c.want) << c.keys;
}

// Only the first semicolon splits the text: no semicolon means all keys and an empty payload, and
// later semicolons stay in the payload.
TEST(KittyKeys, SplitsKeysFromPayloadAtTheFirstSemicolon) {
  const struct {
    const char* command;
    const char* keys;
    const char* payload;
  } cases[] = {
      {"a=T,f=24;AAAA////", "a=T,f=24", "AAAA////"},
      {"a=q,i=1;", "a=q,i=1", ""},
      {"a=d", "a=d", ""},
      {";x;y", "", "x;y"},
  };
  for (const auto& c : cases) {
    const KittyCommandText text = split_kitty_command(c.command);
    EXPECT_EQ(text.keys, c.keys);
    EXPECT_EQ(text.payload, c.payload);
  }
}

TEST(ExpandToRgba, ConvertsGreyGreyAlphaAndRgb) {
  const struct {
    const char* name;
    std::string src;
    std::uint64_t count;
    std::uint64_t stride;
    bool grey;
    std::optional<std::string> out;
  } cases[] = {
      {"grey", "\x10\x20", 2, 1, true, std::string("\x10\x10\x10\xFF\x20\x20\x20\xFF")},
      {"grey and alpha", std::string("\x10\x80\x20\x00", 4), 2, 2, true, std::string("\x10\x10\x10\x80\x20\x20\x20\x00", 8)},
      {"RGB", "\x01\x02\x03\x04\x05\x06", 2, 3, false, std::string("\x01\x02\x03\xFF\x04\x05\x06\xFF")},
      {"RGBA drops alpha", "\x01\x02\x03\x04", 1, 4, false, std::string("\x01\x02\x03\xFF")},
      {"first pixels only", "\x01\x02\x03\x04\x05\x06\x07", 1, 3, false, std::string("\x01\x02\x03\xFF")},
      {"source one byte short", "\x01\x02\x03\x04\x05", 2, 3, false, std::nullopt},
      {"stride too small for RGB", "\x01\x02\x03\x04", 2, 2, false, std::nullopt},
      {"stride 0", "\x01", 1, 0, true, std::nullopt},
      {"count past any product", "\x01", std::uint64_t{1} << 62, 8, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Prefilled with 0x55 so any byte written on a failing call shows up in the comparison.
    std::string dst(8, '\x55');
    // The span is exactly the expected output size, or all 8 bytes when the call must fail. So
    // success also proves nothing is written past the output.
    const bool ok = expand_to_rgba(std::span<char>(dst.data(), c.out ? c.out->size() : 8), c.src, c.count,
                                   c.stride, c.grey);
    EXPECT_EQ(ok, c.out.has_value()) << c.name;
    if (c.out) {
      EXPECT_EQ(dst.substr(0, c.out->size()), *c.out) << c.name;
    } else {
      // Failure must be decided before any byte is written, including when count times stride
      // overflows 64 bits.
      EXPECT_EQ(dst, std::string(8, '\x55')) << c.name << ": nothing written";
    }
  }
  // A destination of 4 bytes cannot hold 2 RGBA pixels (8 bytes), so the call refuses.
  std::string small(4, '\0');
  EXPECT_FALSE(expand_to_rgba(small, "\x01\x02\x03\x04\x05\x06", 2, 3, false));
}

TEST(KittyPayload, DecodesBase64AndOptionalZlib) {
  const std::string pixels(24, '\x7F');
  // Local base64 encoder without padding. For the bytes left in a group it emits one more
  // character than there are bytes, up to four, so two bytes give three characters.
  const auto b64 = [](const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
      for (std::size_t k = 0; k < 4 && k <= bytes.size() - i; ++k) out += kAlphabet[(v >> (18 - 6 * k)) & 63];
    }
    return out;
  };
  const KittyCommand plain;
  const KittyCommand zlib = with([](KittyCommand& c) { c.compression = 'z'; });
  const KittyCommand other = with([](KittyCommand& c) { c.compression = 'x'; });
  // AAAA decodes to three zero bytes and //// to three 0xFF bytes.
  EXPECT_EQ(decode_kitty_payload(plain, "AAAA////"), std::string("\0\0\0\xFF\xFF\xFF", 6));
  EXPECT_EQ(decode_kitty_payload(plain, "AAAA!"), std::nullopt);
  EXPECT_EQ(decode_kitty_payload(zlib, b64(testing::deflate_zlib(pixels))), pixels);
  // With o=z, bytes that are not a zlib stream fail instead of being passed through.
  EXPECT_EQ(decode_kitty_payload(zlib, b64(pixels)), std::nullopt);
  // Any compression letter other than z leaves the payload as plain base64.
  EXPECT_EQ(decode_kitty_payload(other, b64(pixels)), pixels);
  // Counting the length gives the same answers without the bytes.
  EXPECT_EQ(kitty_payload_length(plain, "AAAA////"), 6u);
  EXPECT_EQ(kitty_payload_length(plain, "AAAA!"), std::nullopt);
  EXPECT_EQ(kitty_payload_length(zlib, b64(testing::deflate_zlib(pixels))), pixels.size());
  EXPECT_EQ(kitty_payload_length(zlib, b64(pixels)), std::nullopt);
  EXPECT_EQ(kitty_payload_length(other, b64(pixels)), pixels.size());
}

TEST(KittyImageSize, RawFormatsNeedTheirSizeAndEnoughBytes) {
  // Builds a command with only f, s and v set, the keys kitty_image_size reads for raw formats.
  const auto command = [](std::uint32_t format, std::uint32_t s, std::uint32_t v) {
    KittyCommand c;
    c.format = format;
    c.width = s;
    c.height = v;
    return c;
  };
  const std::string png = testing::encode_png({16, 16, PNG_COLOR_TYPE_RGB, 8});
  const struct {
    const char* name;
    KittyCommand command;
    std::string data;
    std::optional<ImageSize> want;
  } cases[] = {
      {"RGB 2 x 1", command(24, 2, 1), std::string(6, '\0'), size(2, 1)},
      {"RGB one byte short", command(24, 2, 1), std::string(5, '\0'), std::nullopt},
      {"RGB with extra bytes", command(24, 2, 1), std::string(9, '\0'), size(2, 1)},
      {"RGBA 2 x 2", command(32, 2, 2), std::string(16, '\0'), size(2, 2)},
      {"RGBA with 12 bytes", command(32, 2, 2), std::string(12, '\0'), std::nullopt},
      {"other formats are RGBA", command(7, 2, 2), std::string(12, '\0'), std::nullopt},
      {"format 0 is RGBA", command(0, 1, 1), std::string(4, '\0'), size(1, 1)},
      {"no width", command(32, 0, 1), std::string(64, '\0'), std::nullopt},
      {"4096 wide", command(24, 4096, 1), std::string(4096 * 3, '\0'), size(4096, 1)},
      {"4097 wide", command(24, 4097, 1), std::string(4097 * 3, '\0'), std::nullopt},
      {"largest sizes need no overflow", command(32, 2147483647, 2147483647), std::string(16, '\0'), std::nullopt},
      {"PNG file", command(100, 0, 0), png, size(16, 16)},
      {"PNG file ignores s and v", command(100, 3, 3), png, size(16, 16)},
      {"unknown file", command(100, 1, 1), "BM\x00\x00", std::nullopt},
  };
  // Raw formats need width times height times 3 bytes for f=24, and 4 bytes per pixel for every
  // other value. Extra bytes are allowed, a width of 0 or above 4096 fails, and sizes near the
  // int32 limit fail without overflowing. For f=100 the size comes from the file header and s and
  // v are ignored.
  for (const auto& c : cases) EXPECT_EQ(kitty_image_size(c.command, c.data), c.want) << c.name;
}

TEST(KittyImageStore, HoldsAtMostThirtyTwoImages) {
  KittyImageStore store;
  // Fills the store to its 32-image limit with ids 1 to 32.
  for (std::uint32_t id = 1; id <= 32; ++id) store.put(id, {id, id, 0, 0});
  EXPECT_EQ(store.size(), 32u);
  store.put(5, {50, 50, 1, 1});  // a known id replaces in place
  EXPECT_EQ(store.size(), 32u);
  ASSERT_NE(store.find(5), nullptr);
  EXPECT_EQ(store.find(5)->pixel_width, 50u);
  // Id 1, the first one put, is the one removed to make room, while the replaced id 5 stays.
  store.put(100, {1, 1, 0, 0});  // a new id makes room first
  EXPECT_EQ(store.size(), 32u);
  EXPECT_NE(store.find(100), nullptr);
  EXPECT_EQ(store.find(1), nullptr);
  store.erase(100);
  EXPECT_EQ(store.find(100), nullptr);
  store.clear();
  EXPECT_TRUE(store.empty());
}

}  // namespace
}  // namespace quenlar
