// The input's encoding: UTF-8 as it is, UTF-16 converted to it.
#pragma once

#include <string>
#include <string_view>

namespace cycleperiod::cli {

// The text as UTF-8, without a byte-order mark: UTF-16 (little or big
// endian, with a byte-order mark or recognised by the zero bytes of ASCII
// text) is converted, with U+FFFD for unpaired surrogates and an odd last
// byte; anything else is returned as it is. The result views `text` or
// `storage`.
std::string_view AsUtf8(std::string_view text, std::string& storage);

}  // namespace cycleperiod::cli
