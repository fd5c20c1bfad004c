#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "Console.hpp"
#include "culling/BurstGrouping.hpp"
#include "store/StoredRatings.hpp"

namespace vyr::host {

/// The options of `vyr rate` and `vyr report`, which share those of a run over files.
struct RateOptions {
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path configurationFile = VYR_DEFAULT_CONFIGURATION;
  std::filesystem::path libraryFile = VYR_DEFAULT_LIBRARY;
  std::string format = "table";
  std::filesystem::path output = "vyr-report.html";
  unsigned int jobs = std::max(1U, std::thread::hardware_concurrency());
  bool reportFaces = true;
  bool modelCache = true;
  bool includeHidden = false;
  std::optional<std::string> memoryBudget;
  std::optional<std::filesystem::path> database;
  bool xmp = false;
  std::string xmpNaming = "appended";
  bool replaceStarRating = false;
  std::string stars = "bands";
  std::vector<float> starBands;
  std::optional<float> rejectBelow;
  bool xmpRejects = false;
  std::optional<std::string> pickLabel;
  bool force = false;
  bool checkContent = false;
  RatingFilter filter;
  bool grouping = true;
  GroupingSettings groupingSettings;
};

/// The options of `vyr query`.
struct QueryOptions {
  std::filesystem::path database;
  std::filesystem::path configurationFile = VYR_DEFAULT_CONFIGURATION;
  std::string format = "table";
  RatingFilter filter;
};

/// The options of each subcommand, with their checks, into `options`.
void addRateOptions(CLI::App& rate, RateOptions& options);
void addReportOptions(CLI::App& report, RateOptions& options);
void addQueryOptions(CLI::App& query, QueryOptions& options);

/// The switches of how a run talks, the same on every subcommand.
void addConsoleOptions(CLI::App& command, ConsoleOptions& options);

/// Examples and exit statuses at the end of the program's and each subcommand's --help.
void addFooters(CLI::App& app, CLI::App& rate, CLI::App& query, CLI::App& report);

}  // namespace vyr::host
