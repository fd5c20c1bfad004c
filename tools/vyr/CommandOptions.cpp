/*
 * Declares the command line of vyr's rate, report and query subcommands with CLI11: each option is
 * bound to a field of an options struct, so parsing writes straight into it. The structs and the
 * CLI::App objects must therefore outlive the parse, and a field keeps its starting value when its
 * option is not given. Rating and the contact sheet register one common set of options first, then
 * add their own. Within a subcommand the order of calls matters, because later options look up or
 * point to earlier ones to state what they need or exclude.
 */
#include "CommandOptions.hpp"

#include "rating/MemoryBudget.hpp"
#include "rating/ParallelRating.hpp"

namespace vyr::host {

namespace {

// The options that rating and the contact sheet share.
CLI::Option* addRunOptions(CLI::App& run, RateOptions& options) {
  // The positional option is handed back to the caller, because the two subcommands treat it
  // differently: one makes it required, the other accepts a store in its place. The pointer stays
  // valid as long as the subcommand, which owns its options.
  CLI::Option* paths =
      run.add_option("paths", options.inputs, "Image files and folders (searched recursively)");
  // The default shown in the help is read from the field at this moment, so a default assigned to
  // the struct after registration would take effect without appearing there. The same holds
  // wherever a default is captured below.
  run.add_option("-c,--config", options.configurationFile,
                 "Host configuration: networks, tag definitions, segmenters, thresholds")
      ->capture_default_str();
  run.add_option("--library", options.libraryFile, "The plug-in library to load")
      ->capture_default_str();
  // Both ends of the range are allowed, so 1 and MAXIMUM_JOBS pass while 0 ends the parse with an
  // error.
  run.add_option("-j,--jobs", options.jobs, "Images rated at once")
      ->check(CLI::Range(1U, MAXIMUM_JOBS))
      ->capture_default_str();
  run.add_option("--memory-budget", options.memoryBudget,
                 "Memory the images being decoded and rated may take at once, such as 2G or "
                 "800M (default: half the memory, at most 3G)")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // A validator answers with an empty string for acceptance and with the error message
            // otherwise. Text that does not parse and a size of zero are both refused, so "0" gets
            // the same message as "abc". The check leaves the text itself unchanged.
            const auto size = parseMemorySize(text);
            return size && *size > 0 ? std::string()
                                     : "not a size such as 2G, 800M or a number of bytes";
          },
          "SIZE"));
  // The leading "!" makes this a negative flag: giving --no-model-cache stores false in
  // modelCache, and leaving it out does not touch the field. The fields for faces and grouping
  // work the same way, so they have to start as true for their flags to change anything.
  run.add_flag("!--no-model-cache", options.modelCache,
               "Compile the networks afresh instead of keeping them in the user's cache folder");
  run.add_flag("--include-hidden", options.includeHidden,
               "Rate files and folders whose name starts with a dot inside the folders named");
  run.add_flag("!--no-faces", options.reportFaces,
               "Search for no faces and eyes and report none: faster, but the windows are "
               "placed as without faces, so photographs with faces may rate differently");
  run.add_flag("!--no-grouping", options.grouping,
               "Group no frames: every row is written as soon as it is rated");
  run.add_option("--group-window", options.groupingSettings.timeWindowSeconds,
                 "Most seconds between a frame and the one before it in its group")
      ->check(CLI::Range(0.0, 3600.0))
      ->capture_default_str();
  // The bounds are those of a 64-bit hash: 0 lets only frames with equal hashes pass this limit,
  // 64 lets every pair pass it.
  run.add_option("--group-distance", options.groupingSettings.hashDistance,
                 "Most bits of 64 in which the visual hashes of two frames of a group differ")
      ->check(CLI::Range(0, 64))
      ->capture_default_str();
  return paths;
}

// The filters of stored ratings, each needing `database` when it is given.
void addFilterOptions(CLI::App& command, RatingFilter& filter, CLI::Option* database = nullptr) {
  // The braced list registers the four options in the order written, which is also their order in
  // the help, and the loop then gives each the same condition. A new filter added to the list gets
  // the condition too.
  for (CLI::Option* option :
       {command.add_option("--below", filter.scoreBelow, "Only scores below this"),
        command.add_option("--above", filter.scoreAbove, "Only scores above this"),
        command.add_option("--tag", filter.tag, "Only images with this tag"),
        command.add_option("--under", filter.folder, "Only images under this folder")}) {
    // Without a database option to point to, the filters stand alone. With one, giving a filter
    // but no store is a parse error.
    if (database != nullptr) {
      option->needs(database);
    }
  }
}

// One text for the footers of the program and its three subcommands. It only describes the
// statuses and sets none, so it has to be kept in step with the values the program returns.
constexpr const char* EXIT_STATUSES =
    "Exit status: 0 every image rated, 1 some could not be rated (each named on standard "
    "error) or an output could not be written, 2 usage, configuration or store error, 3 vyr "
    "rate found no image file.";

}  // namespace

// Here at least one path is required, with or without a store. The common options have to be
// registered first, since a later lookup by name finds --no-grouping among them and CLI11 throws
// when a name is unknown.
void addRateOptions(CLI::App& rate, RateOptions& options) {
  addRunOptions(rate, options)->required();
  rate.add_option("-f,--format", options.format, "Output format")
      ->check(CLI::IsMember({"table", "jsonl", "csv"}))
      ->capture_default_str();
  rate.add_option("--db", options.database,
                  "Results store (SQLite): records every rating and skips unchanged images");
  rate.add_flag("--force", options.force, "Rate every image again, whatever the store holds");
  rate.add_flag("--check-content", options.checkContent,
                "Read the images the store holds unchanged and rate again those whose content "
                "changed though their size and time did not");
  rate.add_flag("--xmp", options.xmp, "Write each rating into an XMP sidecar beside the image");
  rate.add_option("--xmp-naming", options.xmpNaming,
                  "Sidecar names: appended (NAME.EXT.xmp) or replaced (NAME.xmp)")
      ->check(CLI::IsMember({"appended", "replaced"}))
      ->capture_default_str();
  rate.add_flag("--replace-star-rating", options.replaceStarRating,
                "Overwrite star ratings in sidecars that were not written by vyr");
  rate.add_option("--stars", options.stars,
                  "Stars in sidecars: bands (by the score) or rank (by the score's rank in the "
                  "run: the best tenth five stars, the last tenth one)")
      ->check(CLI::IsMember({"bands", "rank"}))
      ->capture_default_str();
  // Exactly four values are taken, either as four arguments or as one argument split at the
  // commas: 0.2,0.4,0.6,0.8 gives four and passes, 0.2,0.4 gives two and is refused.
  rate.add_option("--star-bands", options.starBands,
                  "The four scores from which 2, 3, 4 and 5 stars are given, rising, for "
                  "example 0.2,0.4,0.6,0.8")
      ->expected(4)
      ->delimiter(',');
  rate.add_option("--reject-below", options.rejectBelow,
                  "Write a score below this as rejected (-1) in sidecars")
      ->check(CLI::Range(0.0F, 1.0F));
  rate.add_flag("--xmp-rejects", options.xmpRejects,
                "Write frames with closed eyes or blur as rejected (-1) in sidecars");
  // A pick exists only within a group, so asking for its label while switching grouping off is a
  // contradiction and is refused at parsing.
  rate.add_option("--xmp-pick-label", options.pickLabel,
                  "Label the pick of each group of frames with this (xmp:Label), for example "
                  "Green; a label the user set stays")
      ->excludes(rate.get_option("--no-grouping"));
  // The three options that shape what goes into a sidecar are refused without --xmp. The lookups
  // go by name, so this has to stay below the registrations, and renaming an option means renaming
  // it here too.
  CLI::Option* xmp = rate.get_option("--xmp");
  for (const char* marking : {"--stars", "--xmp-rejects", "--xmp-pick-label"}) {
    rate.get_option(marking)->needs(xmp);
  }
}

// The paths stay optional here because a store can replace them. Excluding works in both
// directions in CLI11, so the order of --db and the paths on the command line makes no difference.
void addReportOptions(CLI::App& report, RateOptions& options) {
  CLI::Option* paths = addRunOptions(report, options);
  report.add_option("-o,--output", options.output, "The HTML file to write")->capture_default_str();
  // Paths with a store would mean rating some photographs and showing others: the store is
  // filled by vyr rate --db, and its sheet shows what it holds.
  CLI::Option* database =
      report
          .add_option("--db", options.database,
                      "Show the ratings of this results store instead of rating paths")
          ->excludes(paths);
  // Passing the database option ties the filters to stored ratings: --below 0.3 together with
  // paths is refused, with --db it is accepted.
  addFilterOptions(report, options.filter, database);
  // CLI11 can mark single options as required but neither of these is on its own, so the rule "one
  // of the two" is checked after parsing, when the counts are known. The pointers are captured by
  // value because the local variables are gone by the time the callback runs; the options they
  // point to belong to the subcommand.
  report.callback([paths, database]() {
    if (paths->count() == 0 && database->count() == 0) {
      throw CLI::RequiredError("paths or --db");
    }
  });
}

void addQueryOptions(CLI::App& query, QueryOptions& options) {
  query.add_option("--db", options.database, "Results store written by vyr rate --db")->required();
  query
      .add_option("-c,--config", options.configurationFile,
                  "Host configuration, whose tag definitions --tag must name and whose causes "
                  "the CSV has columns for")
      ->capture_default_str();
  // No database option is passed, since --db is already required for this subcommand and the
  // filters can count on it.
  addFilterOptions(query, options.filter);
  query.add_option("-f,--format", options.format, "Output format")
      ->check(CLI::IsMember({"table", "jsonl", "csv"}))
      ->capture_default_str();
}

void addConsoleOptions(CLI::App& command, ConsoleOptions& options) {
  // The pointer is kept so that --verbose can exclude it; giving both flags is a parse error
  // instead of one silently winning.
  CLI::Option* quiet = command.add_flag("-q,--quiet", options.quiet,
                                        "No progress line, summary or notes: only the errors");
  command
      .add_flag("-v,--verbose", options.verbose,
                "Notes on what the run does, and its summary also when not on a terminal")
      ->excludes(quiet);
  command
      .add_option("--color", options.color,
                  "Colour on standard error: auto (on a terminal, unless NO_COLOR is set), "
                  "always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();
}

// Each text starts as a std::string because two string literals or character pointers cannot be
// joined with +.
void addFooters(CLI::App& app, CLI::App& rate, CLI::App& query, CLI::App& report) {
  app.footer(std::string("Examples:\n"
                         "  vyr rate ~/Pictures/2024\n"
                         "  vyr rate --format csv ~/Pictures > ratings.csv\n"
                         "  vyr report -o cull.html ~/Pictures/2024\n"
                         "  vyr rate --help\n\n"
                         "Settings: options of each subcommand may be set in ") +
             "$XDG_CONFIG_HOME/vyr/config.toml (else ~/.config/vyr/config.toml), in a section "
             "named for it, e.g. [rate] with jobs = 4; the command line overrides them.\n\n" +
             EXIT_STATUSES);
  rate.footer(std::string("Examples:\n"
                          "  vyr rate ~/Pictures/2024 holiday.jpg        aligned table\n"
                          "  vyr rate --format jsonl --jobs 4 ~/Pictures  JSON Lines\n"
                          "  vyr rate --format csv ~/Pictures > r.csv     one fixed header\n"
                          "  vyr rate --db ratings.sqlite ~/Pictures      skip unchanged images\n"
                          "  vyr rate --xmp ~/Pictures/2024               XMP sidecars\n\n") +
              EXIT_STATUSES);
  query.footer(std::string("Examples:\n"
                           "  vyr query --db ratings.sqlite --below 0.3\n"
                           "  vyr query --db ratings.sqlite --tag Blurry --format csv\n"
                           "  vyr query --db ratings.sqlite --under ~/Pictures/2024\n\n"
                           "A --tag that the tag definitions lack is refused, with the nearest "
                           "names.\n") +
               EXIT_STATUSES);
  report.footer(std::string("Examples:\n"
                            "  vyr report -o cull.html ~/Pictures/2024\n"
                            "  vyr report --db ratings.sqlite --below 0.3 -o worst.html\n\n") +
                EXIT_STATUSES);
}

}  // namespace vyr::host
