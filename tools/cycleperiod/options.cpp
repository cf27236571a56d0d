/*
 * Parses the command line with CLI11 into Options in three steps. Each Add function registers a
 * group of options with checks of their own, writing some straight into Options and keeping others
 * as text in a Typed. After parsing, Apply turns that text into values and fills in defaults, and
 * CheckOptions then checks the rules between options. Every failure prints one line to standard
 * error and ends in the usage exit status, while --help and --version end with CLI11's own status.
 */
#include "options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "draw/chart_model.h"
#include "read/column_names.h"
#include "read/time_stamp.h"

#ifndef CYCLEPERIOD_VERSION
// Shown by --version when the build defines no version.
#define CYCLEPERIOD_VERSION "unknown"
#endif

namespace cycleperiod::cli {
namespace {

// Splits on every comma and keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty list
// gives one empty name, which the --output check reports as unknown and CheckOptions refuses as a
// column name.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
    names.push_back(list.substr(start, comma - start));
  }
  names.push_back(list.substr(start));
  return names;
}

// A list of words broken into lines that fit beside the option names.
std::string Wrapped(const std::string& list) {
  std::string out, line;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t space = list.find(' ', start);
    // With no space left, npos as the length takes the rest of the list.
    const std::string word = list.substr(start, space == std::string::npos ? space : space - start);
    // A line is broken before a word that would take it past 58 characters with its joining space:
    // after a 50-character line, a 10-character word makes 61 and starts a new line, while one
    // word longer than 58 stays whole on its own line.
    if (!line.empty() && line.size() + 1 + word.size() > 58) {
      out += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = space == std::string::npos ? list.size() : space + 1;
  }
  return out + line;
}

// Shown after the options: how a run is usually started, and what its exit
// status means.
std::string Footer() {
  return "Exit status:\n"
         "  0      every input measured and every output written\n"
         "  1      bad data, or an output that cannot be written\n"
         "  2      bad options\n"
         "  128+N  ended by signal N (130 for Ctrl-C); no output is left half written\n"
         "--follow ends at the end of its input; a followed file is waited on for new\n"
         "rows until the run is interrupted, and the rows written so far stay.\n"
         "\n"
         "Examples:\n"
         "  $ cycleperiod prices.csv > periods.csv\n"
         "      the smooth period of every bar, as CSV on standard output\n"
         "  $ cycleperiod --all prices.csv -o out.csv --plot chart.png\n"
         "      all ten series into out.csv, and a chart of them\n"
         "  $ cycleperiod --by symbol --out-dir out --plot-dir charts quotes.csv\n"
         "      many symbols in one file: its rows in one CSV, and one chart per symbol\n"
         "  $ tail -n +1 -f live.csv | cycleperiod --follow - -o out.csv\n"
         "      each bar measured and appended to out.csv as its row arrives\n";
}

// One of `words`, said as "must be 'a', 'b' or 'c'" otherwise.
std::function<std::string(const std::string&)> OneOf(std::vector<std::string> words) {
  // Built once: for "svg", "png" and "html" it reads "must be 'svg', 'png' or 'html'", with " or "
  // before the last word and ", " before the others.
  std::string said = "must be ";
  for (std::size_t i = 0; i < words.size(); ++i)
    said += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + ("'" + words[i] + "'");
  // The check keeps its own copy of the words; an empty string tells CLI11 the value passes, and
  // any other string is the error shown.
  return [words = std::move(words), said](const std::string& text) {
    return std::find(words.begin(), words.end(), text) != words.end() ? std::string() : said;
  };
}

// Pixels from `least` to `most`, said in the option's own terms.
CLI::Validator Pixels(double least, double most) {
  return CLI::Validator(
      [least, most](const std::string& text) {
        double value = 0;
        // Text that lexical_cast cannot read as a number gets the same message as a number out of
        // range; the bounds are shown cut to whole numbers.
        const bool number = CLI::detail::lexical_cast(text, value);
        if (number && value >= least && value <= most) return std::string();
        return "'" + text + "' is not a number of pixels from " +
               std::to_string(static_cast<long>(least)) + " to " +
               std::to_string(static_cast<long>(most));
      },
      "");
}

// The --height rule, from the chart's own minimum for each number of panels.
std::string HeightHelp() {
  // The extra pixels per further series are the difference between the minimum for three panels
  // and for two, the price panel counting as one.
  const auto pixels = [](double value) { return std::to_string(static_cast<long>(value)); };
  return "height of the chart in pixels, at most " + pixels(MaxChartSide) +
         " (default: " + pixels(ChartMetrics{}.pricePanelHeight) + " for\nthe price, " +
         pixels(ChartMetrics{}.seriesPanelHeight) + " per series); at least " +
         pixels(MinChartHeight(2)) + " for one series,\nand " +
         pixels(MinChartHeight(3) - MinChartHeight(2)) + " more for each further one";
}

// The options' text as typed, where it is turned into Options only once
// every option has been read.
struct Typed {
  std::string outputs;
  bool all = false;
  // Kept so that Apply can tell whether --height was given at all, because only a given height is
  // checked against the minimum for the chosen panels.
  CLI::Option* height = nullptr;
  // Kept as text so that "off" can be told from a number; it stays empty when the option is not
  // given, which leaves the default in Options.
  std::string trustBelow;
  std::string columns;
  std::string delimiter;
  std::string missing = "raise";
  std::string dateOrder;
};

// What to read.
void AddInputOptions(CLI::App& app, Options& options) {
  app.add_option("FILE", options.inputs,
                 "CSV files of price bars; - reads standard input\n(default: standard input)")
      ->type_name("");
  app.add_flag("--sample", options.sample,
               "read the bundled sample (daily bars of Google shares)\ninstead of a FILE");
}

// Which series to compute.
void AddSeriesOptions(CLI::App& app, Typed& typed) {
  std::string nameList;
  for (const SeriesInfo& info : AllSeries)
    nameList += (nameList.empty() ? "" : ", ") + std::string(info.name);
  // The trusted series' name closes the list shown in the help and in the error for an unknown
  // name.
  nameList += std::string(", ") + TrustedSeries.name;
  app.add_option("--output", typed.outputs,
                 "series to compute, comma-separated, in any case:\n" + Wrapped(nameList) +
                     "\n(default: smooth-period)")
      ->type_name("NAME[,NAME...]")
      ->check([nameList](const std::string& list) {
        // The same split as Apply's, so every typed name that Apply looks up has already been
        // found here and FindSeries gives it a series.
        for (const std::string& name : SplitNames(list)) {
          if (!FindSeries(name)) return "unknown series '" + name + "'; the names are " + nameList;
        }
        return std::string();
      });
  app.add_flag("--all", typed.all, "compute all ten series (instead of --output)");
}

// Where to write and draw, and which bars.
void AddOutputOptions(CLI::App& app, Options& options) {
  app.add_option("-o,--out", options.outFile,
                 "write the CSV to FILE instead of standard output\n(- is standard output)")
      ->type_name("FILE");
  app.add_option("--plot", options.plotFile,
                 "also draw the price and the series into FILE, by its\n"
                 "extension: an SVG picture, a PNG image, or an interactive\n"
                 "HTML page (zoom, pan, values at the cursor)")
      ->type_name("FILE.svg|.png|.html");
  app.add_option("--last", options.window.last,
                 "draw and write only the last N bars, N at least 1\n"
                 "(measured over all of them)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // Only digits are allowed, and fewer than 19 of them so that stoll cannot overflow a
            // 64-bit value; the count must also be above zero. So "0", "-3" and "+3" are refused,
            // and "007" passes as 7.
            const bool whole =
                !text.empty() && text.size() < 19 &&
                std::all_of(
                    text.begin(), text.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
                std::stoll(text) > 0;
            return whole ? std::string()
                         : "'" + text + "' is not a count of bars: give a whole number, 1 or more";
          },
          ""));
  // Shared by --from and --to: anything ParseTimeSpan accepts passes.
  const auto date = [](const std::string& text) {
    return ParseTimeSpan(text) ? std::string()
                               : "'" + text +
                                     "' is not a date like 2008-06-30 (or 2008, 2008-06, "
                                     "2008-06-30 09:30)";
  };
  app.add_option("--from", options.window.from,
                 "draw and write only the bars from DATE on\n(measured over all of them)")
      ->type_name("DATE")
      ->check(date);
  app.add_option("--to", options.window.to, "draw and write only the bars up to DATE, included")
      ->type_name("DATE")
      ->check(date);
}

// The chart's size and shading.
void AddChartOptions(CLI::App& app, Options& options, Typed& typed) {
  app.add_option("--width", options.width,
                 "width of the chart in pixels, " +
                     std::to_string(static_cast<long>(MinChartWidth)) + " to " +
                     std::to_string(static_cast<long>(MaxChartSide)) + " (default " +
                     std::to_string(static_cast<long>(DefaultChartWidth)) + ")")
      ->type_name("PIXELS")
      ->check(Pixels(MinChartWidth, MaxChartSide));
  // Only the upper bound is checked here, because the lower one depends on how many series are
  // drawn, which is known only after Apply.
  typed.height = app.add_option("--height", options.height, HeightHelp())
                     ->type_name("PIXELS")
                     ->check(Pixels(0, MaxChartSide));
  app.add_option("--trust-below", typed.trustBelow,
                 "trust the period where it has held and the\n"
                 "signal-to-noise figure reaches DB decibels (default " +
                     std::to_string(static_cast<long>(TrustDefaultDb)) +
                     ",\nraised where prices are too small for the measure);\n"
                     "'off' turns off the chart's shading only")
      ->type_name("DB|off")
      ->check([](const std::string& text) {
        // The whole text must be a finite number: strtod has to stop at its end, so "10dB" and ""
        // are refused, and inf or nan, which strtod does read, fail isfinite.
        char* end = nullptr;
        const double db = std::strtod(text.c_str(), &end);
        return text == "off" || (!text.empty() && *end == '\0' && std::isfinite(db))
                   ? std::string()
                   : "must be a number of decibels (it may be negative) or 'off'";
      });
  app.add_option("--price-scale", options.priceScale,
                 "the chart's price axis: linear (default), or log for\n"
                 "histories that grow many times over (prices above zero)")
      ->type_name("linear|log")
      ->check(OneOf({"linear", "log"}));
}

// Several inputs, symbols and feeds.
void AddRunOptions(CLI::App& app, Options& options) {
  app.add_option("--out-dir", options.outDir,
                 "write each input's CSV to DIR, under the input's name\n"
                 "(needed for several inputs; every output or none)")
      ->type_name("DIR");
  app.add_option("--plot-dir", options.plotDir,
                 "also draw one chart per input into DIR, named as the\n"
                 "input (with --by, one per symbol)")
      ->type_name("DIR");
  app.add_option("--plot-format", options.plotDirFormat, "format of the charts in --plot-dir")
      ->type_name("svg|png|html")
      ->check(OneOf({"svg", "png", "html"}));
  app.add_option("--by", options.read.columns.symbol,
                 "many symbols in one file: COLUMN names each row's symbol,\n"
                 "and each symbol's bars are measured on their own, in\n"
                 "file order")
      ->type_name("COLUMN");
  app.add_flag("--follow", options.follow,
               "measure rows as they arrive and write each at once; a\n"
               "row with the time of the row before revises that bar;\n"
               "-o FILE is appended to in place");
  // Any count from 1 to 1024, with the range's description blanked so that the help shows only
  // this text.
  app.add_option("--jobs", options.jobs, "threads for files and symbols (default: all cores)")
      ->type_name("N")
      ->check(CLI::Range(1U, 1024U).description(""));
}

// How to read the files' columns and values.
void AddReadOptions(CLI::App& app, ReadOptions& read, Typed& typed) {
  // The first few usual names of a price column, from their table.
  const auto usual = [](const auto& names) {
    // The first four names of the table, then an ellipsis.
    std::string list;
    for (std::size_t i = 0; i < 4; ++i) list += std::string(names[i]) + ", ";
    return list + "...";
  };
  app.add_option("--high-column", read.columns.high,
                 "name of the high column (default: found by its usual\nnames, " +
                     usual(HighColumnNames) + ")")
      ->type_name("NAME");
  app.add_option("--low-column", read.columns.low,
                 "name of the low column (default: found by its usual\nnames, " +
                     usual(LowColumnNames) + ")")
      ->type_name("NAME");
  app.add_option("--time-column", read.columns.time,
                 "name of the time column (default: found by its usual\n"
                 "names; a separate date and time of day are joined);\n"
                 "none: the rows have no time, measured in file order")
      ->type_name("NAME");
  app.add_option("--columns", typed.columns,
                 "a file without a header line: the names of its columns,\n"
                 "in order (its first line is then a row)")
      ->type_name("NAME,NAME,...");
  app.add_flag("--keep-columns", read.keepColumns,
               "write every column of the input as it came, then the\n"
               "series (instead of the time, high and low)");
  app.add_option("--delimiter", typed.delimiter, "field delimiter: , ; or tab (default: detected)")
      ->type_name("CHAR")
      ->check([](const std::string& d) {
        // A tab may be given as the word or as the character itself; Apply turns the word into
        // '\t' and keeps the first character of anything else.
        return d == "," || d == ";" || d == "tab" || d == "\t" ? std::string()
                                                               : "must be ',', ';' or 'tab'";
      });
  app.add_flag("--decimal-comma", read.decimalComma,
               "prices use a comma as decimal mark, as in 63,5625\n"
               "(default: detected when the delimiter is not a comma)");
  app.add_option("--missing", typed.missing,
                 "a bar whose price is empty, nan or infinite: raise an\n"
                 "error (default), or skip it: left out of the measurement,\n"
                 "its row kept with empty series fields")
      ->type_name("raise|skip")
      ->check(OneOf({"raise", "skip"}));
  app.add_option("--date-order", typed.dateOrder,
                 "dates like 06/07/2023 are day first (dmy) or month first\n"
                 "(mdy) (default: decided by the column's dates)")
      ->type_name("dmy|mdy")
      ->check(OneOf({"dmy", "mdy"}));
  app.add_option("--time-format", read.timeFormat,
                 "read every time stamp by FORMAT, strftime-style, as\n"
                 "\"%d.%m.%Y %H:%M\" (default: the forms in the manual)")
      ->type_name("FORMAT")
      ->check([](const std::string& format) {
        // CheckTimeFormat gives what is wrong with the format, or nothing when it can be used.
        const std::optional<std::string> wrong = CheckTimeFormat(format);
        return wrong ? "'" + format + "': " + *wrong : std::string();
      });
  app.add_flag("--newest-first", read.newestFirst,
               "the file lists the newest bar first: measure it oldest\n"
               "first, and write the rows in the file's order");
}

// The typed text into `options`, each option's own rule checked; the rules
// between options are CheckOptions'.
std::optional<int> Apply(const Typed& typed, Options& options) {
  ReadOptions& read = options.read;
  // Without files and without --sample, standard input is read, as "-".
  if (!options.sample && options.inputs.empty()) {
    // As a filter: the rows come through a pipe or a redirection, never
    // typed at a terminal by someone who forgot the file's name.
    if (isatty(STDIN_FILENO) != 0) {
      return UsageError(
          "no FILE given, and standard input is a terminal: name a CSV file of price bars, "
          "pipe one in, or use --sample for the bundled sample");
    }
    options.inputs.emplace_back("-");
  }
  // This is checked here and not by CLI11, which has read both options as text and a flag.
  if (typed.all && !typed.outputs.empty())
    return UsageError("--all and --output cannot be used together");
  if (typed.all) {
    for (const SeriesInfo& info : AllSeries) options.series.push_back(&info);
  } else {
    // With nothing typed, the default is smooth-period; typed names have passed the --output
    // check, so each lookup finds its series.
    for (const std::string& name :
         SplitNames(typed.outputs.empty() ? "smooth-period" : typed.outputs)) {
      const SeriesInfo* info = FindSeries(name);
      // A series named twice is written once.
      if (std::find(options.series.begin(), options.series.end(), info) == options.series.end())
        options.series.push_back(info);
    }
  }
  // The trusted series draws no panel of its own.
  const std::size_t panels =
      1 + static_cast<std::size_t>(std::count_if(
              options.series.begin(), options.series.end(),
              [](const SeriesInfo* info) { return info->selector != TrustedSelector; }));
  // For example, price and two series make three panels, so a given height under MinChartHeight(3)
  // is refused; a height left unset is not checked here.
  const double least = MinChartHeight(panels);
  if (typed.height->count() > 0 && options.height < least) {
    // Written out here rather than through UsageError so that the message can carry the numbers;
    // the exit status is the same.
    std::cerr << "cycleperiod: --height: a chart of " << panels << " panels needs at least "
              << least << " pixels (see --help)\n";
    return ExitUsage;
  }
  // "off" clears the threshold, and a number, already checked to be finite, replaces the default.
  if (typed.trustBelow == "off")
    options.trustBelow.reset();
  else if (!typed.trustBelow.empty())
    options.trustBelow = std::strtod(typed.trustBelow.c_str(), nullptr);
  if (!typed.columns.empty()) read.columns.names = SplitNames(typed.columns);
  if (!typed.delimiter.empty())
    read.delimiter = typed.delimiter == "tab" ? '\t' : typed.delimiter[0];
  // Always set, since typed.missing starts as "raise" and the check admits only the two words.
  read.missing = typed.missing == "skip" ? MissingPolicy::Skip : MissingPolicy::Raise;
  if (!typed.dateOrder.empty())
    read.dateOrder = typed.dateOrder == "dmy" ? DateOrder::Dmy : DateOrder::Mdy;
  return std::nullopt;
}

}  // namespace

// Prints the message in the program's form on standard error and returns ExitUsage for the caller
// to return as the exit status.
int UsageError(const std::string& message) {
  std::cerr << "cycleperiod: " << message << " (see --help)\n";
  return ExitUsage;
}

// Returns an exit status when the run should stop (help, version or a usage error), and nothing
// when Options is ready to use.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app{
      "Computes the dominant cycle period of a price series, bar by bar, from a CSV file of\n"
      "price bars with high and low columns, and writes it as CSV and, if asked, as a chart\n"
      "(SVG, PNG or an interactive page)."};
  app.name("cycleperiod");
  app.footer(Footer());
  app.set_version_flag("--version", std::string("cycleperiod ") + CYCLEPERIOD_VERSION);
  // The width given to the column of option names, which Wrapped's 58-character lines are meant to
  // sit beside.
  app.get_formatter()->column_width(32);

  // In the order --help lists them.
  Typed typed;
  AddInputOptions(app, options);
  AddSeriesOptions(app, typed);
  AddOutputOptions(app, options);
  AddChartOptions(app, options, typed);
  AddRunOptions(app, options);
  AddReadOptions(app, options.read, typed);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // CLI11's own message for an unknown option, a missing value or a failed check, in the
    // program's usage form.
    return UsageError(e.what());
  }
  // Apply comes first because CheckOptions reads what it settles: inputs only as given (Apply adds
  // "-" only without --sample), the series chosen and the parsed trust threshold.
  if (const std::optional<int> status = Apply(typed, options)) return status;
  return CheckOptions(options);
}

}  // namespace cycleperiod::cli
