// The usual names of the time, high and low columns, found without options:
// the one table of them. scripts/public_tables.py reads it and writes it into
// python/cycleperiod/_tables.py, so that Python finds the same columns.
//
// Names are compared by their key: letters and digits only, in lower case,
// accents dropped ("<DATE>", "\"Date\"", "date " and "DATE" are "date";
// "Máximo" is "maximo"; "Plus haut" is "plushaut").
//
// The generator reads the quoted names between each table's Begin and End
// comments, and LatinBases.
#pragma once

#include <string_view>

namespace cycleperiod::cli {

// What a time column holds.
enum class TimeKind {
  Date,       // a date, or a whole stamp; joined with a time of day when there is one
  TimeOfDay,  // a time of day beside a date, or a whole stamp when no date is there
  Stamp,      // a whole stamp
};

struct TimeColumnName {
  std::string_view name;
  TimeKind kind;
};

// In order of preference: where several are present, the first wins (a
// date and a time of day are joined; a date alone gives way to a whole
// stamp). Names of one key are one entry:
// "open_time" is also "open time", "date" the French "Date".
// Begin time column names.
// clang-format off
inline constexpr TimeColumnName TimeColumnNames[] = {
    {"date", TimeKind::Date},
    {"time", TimeKind::TimeOfDay},
    {"datetime", TimeKind::Stamp},
    {"timestamp", TimeKind::Stamp},
    {"gmt time", TimeKind::TimeOfDay},
    {"local time", TimeKind::TimeOfDay},
    {"open_time", TimeKind::Stamp},
    {"hour", TimeKind::TimeOfDay},
    {"Datum", TimeKind::Date},       // German, Dutch
    {"Zeit", TimeKind::TimeOfDay},   // German
    {"Uhrzeit", TimeKind::TimeOfDay},  // German
    {"Heure", TimeKind::TimeOfDay},  // French
    {"Fecha", TimeKind::Date},       // Spanish
    {"Hora", TimeKind::TimeOfDay},   // Spanish, Portuguese
    {"Data", TimeKind::Date},        // Italian, Portuguese, Polish
    {"Ora", TimeKind::TimeOfDay},    // Italian
    {"Tijd", TimeKind::TimeOfDay},   // Dutch
    {"Czas", TimeKind::TimeOfDay},   // Polish
    {"datetime utc", TimeKind::Stamp},
    {"timestamp utc", TimeKind::Stamp},
    {"time utc", TimeKind::TimeOfDay},
    {"utc time", TimeKind::TimeOfDay},
    {"trade date", TimeKind::Date},
    {"trading day", TimeKind::Date},
    {"day", TimeKind::Date},
    {"unix time", TimeKind::Stamp},
    {"epoch", TimeKind::Stamp},
    {"dt", TimeKind::Stamp},
    {"ts", TimeKind::Stamp},
    {"close_time", TimeKind::Stamp},
};
// clang-format on
// End time column names.

// The high and low columns, each in order of preference: English, German,
// French, Spanish, Italian, Portuguese, Dutch, Polish ("Mínimo" is also the
// Italian "Minimo": their keys are one).
// Begin high column names.
// clang-format off
inline constexpr std::string_view HighColumnNames[] = {
    "high", "hi", "max", "Hoch", "Haut", "Plus haut", "Máximo", "Massimo", "Máxima", "Hoog",
    "Najwyższy",
};
// clang-format on
// End high column names.
// Begin low column names.
// clang-format off
inline constexpr std::string_view LowColumnNames[] = {
    "low", "lo", "min", "Tief", "Bas", "Plus bas", "Mínimo", "Mínima", "Laag", "Najniższy",
};
// clang-format on
// End low column names.

// How keys drop accents: the base letter of each of U+00C0 to U+017F, as
// Unicode's decomposition gives it, in lower case ('-' where it has none:
// the letter is kept as it is). Combining accents, U+0300 to U+036F, are
// dropped; any other letter is kept as it is.
inline constexpr std::string_view LatinBases =
    "aaaaaa-ceeeeiiii-nooooo--uuuuy--aaaaaa-ceeeeiiii-nooooo--uuuuy-y"
    "aaaaaaccccccccdd--eeeeeeeeeegggggggghh--iiiiiiiii-iijjkk-lllllll"
    "l--nnnnnn---oooooo--rrrrrrsssssssstttt--uuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(LatinBases.size() == 0x180 - 0xC0);

}  // namespace cycleperiod::cli
