// The usual names of the time, high and low columns, found without options:
// the one table of them. scripts/public_tables.py reads it and writes it into
// python/cycleperiod/_tables.py, so that Python finds the same columns.
//
// Names are compared by their key: letters and digits only, in lower case,
// accents dropped ("<DATE>", "\"Date\"", "date " and "DATE" are "date";
// "Máximo" is "maximo"; "Plus haut" is "plushaut").
//
// Keep each entry on one line, as {"name", Kind} or "name": the generator
// reads them by that form.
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
// date and a time of day are joined).
// Begin time column names.
inline constexpr TimeColumnName TimeColumnNames[] = {
    {"date", TimeKind::Date},          {"time", TimeKind::TimeOfDay},
    {"datetime", TimeKind::Stamp},     {"timestamp", TimeKind::Stamp},
    {"gmt time", TimeKind::TimeOfDay}, {"local time", TimeKind::TimeOfDay},
    {"open_time", TimeKind::Stamp},    {"open time", TimeKind::Stamp},
    {"Datum", TimeKind::Date},       // German, Dutch
    {"Zeit", TimeKind::TimeOfDay},   // German
    {"Heure", TimeKind::TimeOfDay},  // French
    {"Fecha", TimeKind::Date},       // Spanish
    {"Hora", TimeKind::TimeOfDay},   // Spanish, Portuguese
    {"Data", TimeKind::Date},        // Italian, Portuguese, Polish
    {"Ora", TimeKind::TimeOfDay},    // Italian
    {"Tijd", TimeKind::TimeOfDay},   // Dutch
    {"Czas", TimeKind::TimeOfDay},   // Polish
    {"datetime utc", TimeKind::Stamp}, {"timestamp utc", TimeKind::Stamp},
    {"time utc", TimeKind::TimeOfDay}, {"utc time", TimeKind::TimeOfDay},
    {"trade date", TimeKind::Date},    {"trading day", TimeKind::Date},
    {"day", TimeKind::Date},           {"unix time", TimeKind::Stamp},
    {"epoch", TimeKind::Stamp},        {"dt", TimeKind::Stamp},
    {"ts", TimeKind::Stamp},           {"close_time", TimeKind::Stamp},
};
// End time column names.

// The high and low columns, each in order of preference ("Mínimo" is also
// the Italian "Minimo": their keys are one).
// Begin high column names.
inline constexpr std::string_view HighColumnNames[] = {
    "high",   "hi",      "max",    "Hoch", "Haut",      "Plus haut",
    "Máximo", "Massimo", "Máxima", "Hoog", "Najwyższy",
};
// End high column names.
// Begin low column names.
inline constexpr std::string_view LowColumnNames[] = {
    "low", "lo", "min", "Tief", "Bas", "Plus bas", "Mínimo", "Mínima", "Laag", "Najniższy",
};
// End low column names.

}  // namespace cycleperiod::cli
