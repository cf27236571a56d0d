// The error codes' texts: every code the header defines has its own, and the
// C++ class reports the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "stream_test_support.h"

namespace cycleperiod::test {
namespace {

// The codes as the header defines them, read from the header itself, so
// that a code added there without a text fails here.
std::map<std::string, int32_t> HeaderCodes() {
  std::ifstream in(CYCLEPERIOD_STREAM_HEADER);
  std::stringstream header;
  header << in.rdbuf();
  const std::string text = header.str();
  const std::regex define(R"(#define CYCLEPERIOD_STREAM_(OK|ERROR_[A-Z_]+) \(?(-?[0-9]+)\)?)");
  std::map<std::string, int32_t> codes;
  for (std::sregex_iterator m(text.begin(), text.end(), define), end; m != end; ++m) {
    codes[(*m)[1]] = std::stoi((*m)[2]);
  }
  return codes;
}

TEST(StreamErrors, EveryCodeHasATextOfItsOwn) {
  const std::map<std::string, int32_t> codes = HeaderCodes();
  ASSERT_GE(codes.size(), 12U) << "the codes are read from " << CYCLEPERIOD_STREAM_HEADER;
  std::set<std::string> texts;
  for (const auto& [name, code] : codes) {
    const std::string text = CyclePeriodStreamErrorText(code);
    EXPECT_NE(text, "unknown error") << name;
    EXPECT_EQ(text.find("cycleperiod"), std::string::npos) << name << ": no prefix";
    EXPECT_TRUE(texts.insert(text).second) << name << " shares its text: " << text;
  }
  EXPECT_STREQ(CyclePeriodStreamErrorText(CYCLEPERIOD_STREAM_OK), "no error");
  for (int32_t other : {1, -7, -9, -16, INT32_MIN, INT32_MAX}) {
    EXPECT_STREQ(CyclePeriodStreamErrorText(other), "unknown error") << other;
  }
}

TEST(StreamErrors, TheClassReportsTheLibrarysText) {
  const StreamError e(CYCLEPERIOD_STREAM_ERROR_NO_BAR);
  EXPECT_EQ(e.code(), CYCLEPERIOD_STREAM_ERROR_NO_BAR);
  EXPECT_EQ(std::string(e.what()), std::string("cycleperiod stream: ") +
                                       CyclePeriodStreamErrorText(CYCLEPERIOD_STREAM_ERROR_NO_BAR));
  EXPECT_EQ(StreamError::Describe(-99), std::string("unknown error"));
}

}  // namespace
}  // namespace cycleperiod::test
