// The stream's image: the checked-in image of a fixed history, round trips,
// and every way an image is refused.
#include "stream/stream_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stream_test_support.h"

namespace cycleperiod::test {
namespace {

using Image = std::vector<unsigned char>;

// A history of exact prices (no math library): a 20-bar triangle cycle
// plus noise from a fixed-seed generator, 300 bars, the last one revised
// twice, on a stream that runs the trust rule. Its image is checked in: a
// change of the format that keeps the format version fails here.
Recorder FixedHistory() {
  Recorder r;
  CyclePeriodStreamSetTrustBelow(r.stream(), CYCLEPERIOD_TRUST_BELOW_DB);
  uint32_t state = 12345;
  for (int l = 0; l < 300; ++l) {
    state = state * 1664525U + 1013904223U;
    const int phase = l % 20;
    const double median = 100.0 + (phase < 10 ? phase : 20 - phase) * 0.25 +
                          static_cast<double>(state >> 20) / 4096.0;
    r.Push(static_cast<float>(median + 0.5), static_cast<float>(median - 0.5));
  }
  r.Revise(200.0F, 50.0F);
  r.Revise(104.0F, 103.0F);
  return r;
}

Image ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t LoadError(const Image& image) {
  int32_t error = 1;
  CyclePeriodStream* s =
      CyclePeriodStreamLoad(image.data(), static_cast<int32_t>(image.size()), &error);
  CyclePeriodStreamFree(s);
  return s == nullptr ? error : CYCLEPERIOD_STREAM_OK;
}

// The image with its checksum made good again after an edit.
Image Resealed(Image image) {
  const uint32_t crc = stream::Crc32(image.data(), image.size() - 4);
  for (size_t k = 0; k < 4; ++k)
    image[image.size() - 4 + k] = static_cast<unsigned char>(crc >> (8 * k));
  return image;
}

TEST(StreamImage, TheFixedHistoryGivesTheCheckedInImage) {
  const Image fixture = ReadFile(CYCLEPERIOD_STREAM_FIXTURE);
  const Image image = FixedHistory().Save();
  if (image != fixture) {
    std::ofstream(CYCLEPERIOD_STREAM_FIXTURE_OUT, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }
  EXPECT_EQ(image, fixture) << "the image's format changed: give it a new format version, then "
                               "check in " CYCLEPERIOD_STREAM_FIXTURE_OUT;
}

TEST(StreamImage, TheCheckedInImageContinuesTheFixedHistory) {
  Recorder r = FixedHistory();
  const Image fixture = ReadFile(CYCLEPERIOD_STREAM_FIXTURE);
  int32_t error = 1;
  CyclePeriodStream* loaded =
      CyclePeriodStreamLoad(fixture.data(), static_cast<int32_t>(fixture.size()), &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_EQ(error, CYCLEPERIOD_STREAM_OK);
  // A revision of the newest bar first, then new bars, in both.
  const Prices more = Noisy(200);
  for (size_t l = 0; l < more.high.size(); ++l) {
    Values v;
    if (l == 0) {
      r.Revise(more.high[l], more.low[l]);
      ASSERT_EQ(CyclePeriodStreamRevise(loaded, more.high[l], more.low[l], v.data()), 0);
    } else {
      r.Push(more.high[l], more.low[l]);
      ASSERT_EQ(CyclePeriodStreamPush(loaded, more.high[l], more.low[l], v.data()), 0);
    }
    for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(Bits(v[k]), Bits(r.given.back()[k]));
  }
  CyclePeriodStreamFree(loaded);
  EXPECT_EQ(FirstDifference(r.prices, r.given), "");
}

// An image of format version 1 (written before the trust rule) loads and
// continues with the same ten values, without the rule; switched on, its
// trust history starts empty, so that its bars are trusted as those of a
// stream given the bars since the load alone would be, once two and a half
// periods have passed.
TEST(StreamImage, AVersionOneImageContinuesWithTheSameValues) {
  Recorder r = FixedHistory();
  const Image v1 = ReadFile(CYCLEPERIOD_STREAM_FIXTURE_V1);
  ASSERT_EQ(v1.size(), 836U);
  EXPECT_EQ(cycleperiod::Stream::load(v1).bars(), 300);  // the C++ class reads it too
  int32_t error = 1;
  CyclePeriodStream* loaded =
      CyclePeriodStreamLoad(v1.data(), static_cast<int32_t>(v1.size()), &error);
  ASSERT_NE(loaded, nullptr) << error;
  float trusted = -1;
  ASSERT_EQ(CyclePeriodStreamTrusted(loaded, &trusted), CYCLEPERIOD_STREAM_ERROR_NO_TRUST);
  ASSERT_EQ(CyclePeriodStreamSetTrustBelow(loaded, CYCLEPERIOD_TRUST_BELOW_DB), 0);
  ASSERT_EQ(CyclePeriodStreamTrusted(loaded, &trusted), 0);
  EXPECT_EQ(trusted, 0.0F);
  const Prices more = Noisy(200);
  for (size_t l = 0; l < more.high.size(); ++l) {
    Values v;
    r.Push(more.high[l], more.low[l]);
    ASSERT_EQ(CyclePeriodStreamPush(loaded, more.high[l], more.low[l], v.data()), 0);
    for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(Bits(v[k]), Bits(r.given.back()[k]));
  }
  // Saved again, it is an image of this version, the same as the fresh
  // stream's but for the trust state.
  const Image again = [&] {
    Image image(static_cast<size_t>(CyclePeriodStreamSave(loaded, nullptr, 0)));
    CyclePeriodStreamSave(loaded, image.data(), static_cast<int32_t>(image.size()));
    return image;
  }();
  const Image fresh = r.Save();
  ASSERT_EQ(again.size(), fresh.size());
  EXPECT_EQ(Image(again.begin() + 4, again.begin() + 832),
            Image(fresh.begin() + 4, fresh.begin() + 832));
  CyclePeriodStreamFree(loaded);
}

TEST(StreamImage, LoadingAndSavingGiveTheSameBytes) {
  for (int32_t bars : {0, 1, 7, 8, 60, 700}) {
    Recorder r;
    const Prices p = Special("nan", bars);
    for (size_t l = 0; l < p.high.size(); ++l) r.Push(p.high[l], p.low[l]);
    const Image image = r.Save();
    ASSERT_EQ(r.RoundTrip(), 0);
    EXPECT_EQ(r.Save(), image) << bars << " bars";
  }
}

// Every NaN is saved as the one quiet NaN of positive sign; an image that
// holds NaNs of another sign or payload loads too, and saves in that form.
TEST(StreamImage, NaNsAreSavedInOneFormAndLoadedInAny) {
  Recorder r;
  const Prices p = Special("nan", 240);  // a NaN price at bar 234
  for (size_t l = 0; l < p.high.size(); ++l) r.Push(p.high[l], p.low[l]);
  const Image image = r.Save();
  const unsigned char quietNaN[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
  Image other = image;
  int nans = 0;
  for (size_t at = stream::ImageHeaderBytes; at + 8 <= image.size() - 4; at += 8) {
    if (std::memcmp(&image[at], quietNaN, 8) != 0) continue;
    ++nans;
    other[at] = static_cast<unsigned char>(nans);  // a payload
    other[at + 7] = 0xFF;                          // and the sign
  }
  ASSERT_GT(nans, 0);
  Recorder loaded;
  CyclePeriodStreamFree(loaded.stream());
  int32_t error = 1;
  const Image resealed = Resealed(other);
  loaded.stream() =
      CyclePeriodStreamLoad(resealed.data(), static_cast<int32_t>(resealed.size()), &error);
  ASSERT_EQ(error, CYCLEPERIOD_STREAM_OK);
  EXPECT_EQ(loaded.Save(), image);
}

TEST(StreamImage, TheLayoutIsLittleEndianWithAZlibChecksum) {
  EXPECT_EQ(stream::Crc32(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926U);
  const Image image = FixedHistory().Save();
  ASSERT_EQ(image.size(), 1360U);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CPST");
  EXPECT_EQ(Image(image.begin() + 4, image.begin() + 16),
            Image({2, 0, 0, 0, 44, 1, 0, 0, 0, 0, 0, 0}));  // version 2, 300 bars
  // The trust threshold after the rings: 12.0 as a double.
  EXPECT_EQ(Image(image.begin() + 832, image.begin() + 840), Image({0, 0, 0, 0, 0, 0, 0x28, 0x40}));
}

// Every single-bit change anywhere is refused, for the reason of its place.
TEST(StreamImage, EveryFlippedBitIsRefused) {
  const Image image = FixedHistory().Save();
  for (size_t i = 0; i < image.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Image changed = image;
      changed[i] = static_cast<unsigned char>(changed[i] ^ (1U << bit));
      const int32_t expected = i < 4   ? CYCLEPERIOD_STREAM_ERROR_NOT_AN_IMAGE
                               : i < 8 ? CYCLEPERIOD_STREAM_ERROR_IMAGE_VERSION
                                       : CYCLEPERIOD_STREAM_ERROR_IMAGE_CORRUPT;
      ASSERT_EQ(LoadError(changed), expected) << "byte " << i << ", bit " << bit;
    }
  }
}

TEST(StreamImage, RefusedImages) {
  const Image image = FixedHistory().Save();
  const auto cut = [&image](size_t size) {
    return Image(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
  };
  const auto edited = [&image](size_t at, std::initializer_list<unsigned char> bytes) {
    Image e = image;
    if (e.size() < at + bytes.size()) return e;  // never: the image is whole
    for (unsigned char b : bytes) e[at++] = b;
    return Resealed(e);
  };
  Image longer = image;
  longer.push_back(0);
  const struct {
    const char* what;
    Image bytes;
    int32_t error;
  } cases[] = {
      {"empty", {}, CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED},
      {"the mark's first bytes", cut(3), CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED},
      {"no version", cut(6), CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED},
      {"the header", cut(32), CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED},
      {"all but the checksum's last byte", cut(1359), CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED},
      {"one byte more", longer, CYCLEPERIOD_STREAM_ERROR_IMAGE_TRAILING},
      {"another file", Image({'P', 'K', 3, 4, 0, 0, 0, 0}), CYCLEPERIOD_STREAM_ERROR_NOT_AN_IMAGE},
      {"version 3", edited(4, {3}), CYCLEPERIOD_STREAM_ERROR_IMAGE_VERSION},
      {"version 0", edited(4, {0}), CYCLEPERIOD_STREAM_ERROR_IMAGE_VERSION},
      {"version 1 of version 2's size", edited(4, {1}), CYCLEPERIOD_STREAM_ERROR_IMAGE_TRAILING},
      {"a trust threshold of infinity", edited(832, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"trust flags 4", edited(840, {4}), CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"trust flags 8", edited(840, {8}), CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      // Without the rule (flags 4), anything but zeros in its fields.
      {"no rule, with periods", edited(832, {0, 0, 0, 0, 0, 0, 0, 0, 4}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"no rule, with a threshold", edited(840, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"a kept period of 51", edited(844, {0, 0, 0x4C, 0x42}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"a kept period of -1", edited(844, {0, 0, 0x80, 0xBF}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"the mark and version only", cut(8), CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED},
      {"version 256", edited(5, {1}), CYCLEPERIOD_STREAM_ERROR_IMAGE_VERSION},
      {"2^63 bars", edited(15, {0x80}), CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"slow bars 52", edited(16, {52, 0, 0, 0}), CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"slow bars -1", edited(16, {255, 255, 255, 255}), CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"crossing at 51", edited(20, {51, 0, 0, 0}), CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"crossing before the newest bar at -1", edited(28, {255, 255, 255, 255}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      // The phase changes follow 8 + 8 + 4 + 4 + 2 slots; 61.0 and 0.5 as doubles.
      {"a phase change of 61", edited(32 + 26 * 8, {0, 0, 0, 0, 0, 0x80, 0x4E, 0x40}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
      {"a phase change of 0.5", edited(32 + 89 * 8, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}),
       CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadError(c.bytes), c.error) << c.what;

  // The same image passes, with or without a place for the error.
  EXPECT_EQ(LoadError(image), CYCLEPERIOD_STREAM_OK);
  CyclePeriodStreamFree(CyclePeriodStreamLoad(image.data(), 1360, nullptr));
  int32_t error = 1;
  EXPECT_EQ(CyclePeriodStreamLoad(nullptr, 1360, &error), nullptr);
  EXPECT_EQ(error, CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamLoad(image.data(), -1, &error), nullptr);
  EXPECT_EQ(error, CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamLoad(image.data(), 1359, nullptr), nullptr);
}

TEST(StreamImage, SavingWritesAllOrNothing) {
  Recorder r = FixedHistory();
  Image room(1424, 0xA5);
  EXPECT_EQ(CyclePeriodStreamSave(r.stream(), nullptr, 0), 1360);
  EXPECT_EQ(CyclePeriodStreamSave(r.stream(), room.data(), 0), 1360);
  EXPECT_EQ(CyclePeriodStreamSave(r.stream(), room.data(), 1359),
            CYCLEPERIOD_STREAM_ERROR_CAPACITY);
  EXPECT_EQ(CyclePeriodStreamSave(r.stream(), room.data(), -1), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamSave(r.stream(), nullptr, 1360), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamSave(nullptr, room.data(), 1424), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(room, Image(1424, 0xA5));
  EXPECT_EQ(CyclePeriodStreamSave(r.stream(), room.data(), 1424), 1360);
  EXPECT_EQ(Image(room.begin(), room.begin() + 1360), r.Save());
  EXPECT_EQ(Image(room.begin() + 1360, room.end()), Image(64, 0xA5));
}

}  // namespace
}  // namespace cycleperiod::test
