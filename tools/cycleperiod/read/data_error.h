// Bad input data, and how a message shows the text that was at fault.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cycleperiod::cli {

// Bad input data: the message names the source, the line, the column and
// the text where it can.
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most bytes of a text a message quotes.
constexpr std::size_t MostQuotedBytes = 60;

// The text between single quotes, with control bytes (a NUL among them)
// shown as \xNN, so that a message is never cut or garbled by what it quotes;
// past MostQuotedBytes, its start and its length ('12345...' (80000 bytes)).
std::string Quoted(std::string_view text);

}  // namespace cycleperiod::cli
