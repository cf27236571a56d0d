// The C++ class of the stream header: named values, ownership, exceptions.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "stream_test_support.h"

namespace cycleperiod::test {
namespace {

// Checks that the C++ Stream class gives the same float bit patterns as a Recorder driving the C
// interface. Single pushes and revisions must fill each named field from its slot. Block pushes
// must match bar-by-bar pushes, and a refused block must add no bars. Moved and reloaded streams
// must continue alike, and failures must arrive as StreamError carrying the C code. The static
// asserts hold the class to move-only ownership.
static_assert(!std::is_copy_constructible_v<Stream> && !std::is_copy_assignable_v<Stream>);
static_assert(std::is_nothrow_move_constructible_v<Stream>);

TEST(StreamClass, FieldsCarryTheSeriesOfTheirNames) {
  const Prices p = Noisy(120);
  Recorder r;
  Stream s;
  StreamValues v{};
  for (size_t l = 0; l < p.high.size(); ++l) {
    r.Push(p.high[l], p.low[l]);
    v = s.push(p.high[l], p.low[l]);
  }
  const Values& c = r.given.back();
  const float named[] = {v.smooth_period,   v.in_phase,    v.quadrature, v.snr,
                         v.inst_period,     v.delta_phase, v.phase,      v.phase_ratio,
                         v.abs_phase_ratio, v.phase_angle};
  // The named array follows the recorder's slot order, so slot k is compared with field k across
  // all ten values.
  for (size_t k = 0; k < c.size(); ++k) EXPECT_EQ(Bits(named[k]), Bits(c[k])) << k;

  r.Revise(p.low.back(), p.high.back());
  v = s.revise(p.low.back(), p.high.back());
  // Slots 0 and 9 check both ends of the field order after the revision.
  EXPECT_EQ(Bits(v.smooth_period), Bits(r.given.back()[0]));
  EXPECT_EQ(Bits(v.phase_angle), Bits(r.given.back()[9]));
}

TEST(StreamClass, PushesBlocks) {
  const Prices p = Noisy(300);
  Recorder r;
  for (size_t l = 0; l < p.high.size(); ++l) r.Push(p.high[l], p.low[l]);
  Stream s;
  const std::vector<StreamValues> v = s.push(p.high, p.low);
  ASSERT_EQ(v.size(), p.high.size());
  for (size_t l = 0; l < v.size(); ++l) {
    EXPECT_EQ(Bits(v[l].smooth_period), Bits(r.given[l][0])) << l;
    EXPECT_EQ(Bits(v[l].phase_angle), Bits(r.given[l][9])) << l;
  }
  // The pointer form with a null output still pushes its five bars, so the count becomes 300 + 5 =
  // 305.
  s.push(p.high.data(), p.low.data(), 5, nullptr);
  EXPECT_EQ(s.bars(), 305);
  try {
    s.push(p.high, std::vector<float>(4));
    ADD_FAILURE() << "prices of different lengths taken";
  } catch (const StreamError& e) {
    EXPECT_EQ(e.code(), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  }
  // The count stays at 305, so the length check happens before any bar is pushed.
  EXPECT_EQ(s.bars(), 305);
}

TEST(StreamClass, MovesSavesAndLoads) {
  Stream a;
  for (int l = 0; l < 30; ++l)
    a.push(static_cast<float>(10 + l % 7), static_cast<float>(8 + l % 5));
  Stream b = std::move(a);
  const std::vector<unsigned char> image = b.save();
  Stream c = Stream::load(image);
  // The moved-to stream and its reloaded image must give the same bits for the same next bar.
  EXPECT_EQ(Bits(b.push(12.0F, 9.0F).snr), Bits(c.push(12.0F, 9.0F).snr));
  a = std::move(c);  // the emptied stream takes one back
  EXPECT_EQ(Bits(a.revise(13.0F, 9.0F).phase), Bits(b.revise(13.0F, 9.0F).phase));
}

TEST(StreamClass, ErrorsAreExceptionsWithTheirCodes) {
  const auto codeOf = [](auto call) {
    try {
      call();
    } catch (const StreamError& e) {
      EXPECT_STRNE(e.what(), "");
      return e.code();
    }
    return 0;
  };
  EXPECT_EQ(codeOf([] { Stream().revise(1.0F, 0.0F); }), CYCLEPERIOD_STREAM_ERROR_NO_BAR);
  // A zeroed buffer lacks the image's mark, so it is refused as not an image rather than as
  // corrupt.
  EXPECT_EQ(codeOf([] { Stream::load(std::vector<unsigned char>(836, 0)); }),
            CYCLEPERIOD_STREAM_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(codeOf([] {
              Stream s;
              Stream t = std::move(s);
              // Pushing to the moved-from stream is refused as a bad argument instead of crashing.
              s.push(1.0F, 0.0F);
            }),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
}

// A size past int32_t must not wrap to a small one: an image followed by
// 4 GiB of junk is refused as trailing bytes, not read as the image alone.
TEST(StreamClass, AnImagePastTheCInterfacesRangeIsRefused) {
  struct Oversized {  // the image's bytes, then (never read) 4 GiB more
    std::vector<unsigned char> image;
    const unsigned char* data() const { return image.data(); }
    size_t size() const { return image.size() + (size_t{1} << 32); }
  };
  const Oversized huge{Stream().save()};
  try {
    Stream::load(huge);
    ADD_FAILURE() << "loaded";
  } catch (const StreamError& e) {
    EXPECT_EQ(e.code(), CYCLEPERIOD_STREAM_ERROR_IMAGE_TRAILING);
  }
  // The same bytes with their real size load, so the refusal above comes from the size alone.
  EXPECT_NO_THROW(Stream::load(huge.image));
}

}  // namespace
}  // namespace cycleperiod::test
