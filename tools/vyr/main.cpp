// vyr: the command-line host of the image-quality tagger.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "CommandOptions.hpp"
#include "Console.hpp"
#include "ExitStatus.hpp"
#include "InfoCommand.hpp"
#include "OneBlasThread.hpp"
#include "QueryCommand.hpp"
#include "RateCommand.hpp"
#include "ReportCommand.hpp"
#include "StandardStreams.hpp"
#include "configuration/HostConfiguration.hpp"
#include "decode/DecoderMessages.hpp"
#include "output/RatingWriter.hpp"
#include "store/StoreDatabase.hpp"

namespace {

// Every worker and engine thread allocates from an arena of its own, which the allocator grows
// by what is asked plus 128 KB at a time, each step an mprotect call under the process's one
// lock of its address space: tens of thousands of steps in a run, which the threads wait on
// for each other. Steps of 16 MB make them few, and only reserve the address space: a page
// takes memory once it is used, as before.
void growHeapsInLargeSteps() { mallopt(M_TOP_PAD, 16 << 20); }

}  // namespace

int runCommand(int argc, char** argv) {
  using namespace vyr::host;
  reserveStandardStreams();
  routeStandardErrorByThread();
  growHeapsInLargeSteps();
  CLI::App app{"Rates the technical quality of photographs."};
  app.require_subcommand(1);
  app.set_version_flag("--version", versionText,
                       "Print the version, the engine's and the default networks' and exit");
  auto* info = app.add_subcommand("info", "Print the library's version and the inference devices");
  auto* rate = app.add_subcommand("rate", "Rate image files and folders of images");
  auto* query = app.add_subcommand("query", "List the ratings of a results store");
  auto* report = app.add_subcommand(
      "report",
      "Rate image files and folders, or read a results store, and write a contact sheet to look "
      "at in a browser");
  RateOptions options;
  addRateOptions(*rate, options);
  addReportOptions(*report, options);
  QueryOptions queryOptions;
  addQueryOptions(*query, queryOptions);
  ConsoleOptions consoleOptions;
  for (CLI::App* command : {rate, query, report}) {
    addConsoleOptions(*command, consoleOptions);
  }
  addFooters(app, *rate, *query, *report);
  if (const auto settings = userSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))) {
    app.set_config("--settings", *settings,
                   "The user's settings file, one [section] per subcommand")
        ->capture_default_str();
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? ALL_RATED : USAGE_OR_CONFIGURATION_ERROR;
  }
  if (info->parsed()) {
    return printInfo();
  }
  const Console console = consoleFor(consoleOptions);
  try {
    if (query->parsed()) {
      return queryStore(queryOptions);
    }
    if (report->parsed()) {
      return writeContactSheet(options, console);
    }
    return rateFiles(options, console);
  } catch (const ConfigurationError& error) {
    std::cerr << withControlCharactersEscaped(std::string("vyr: configuration error: ") +
                                              error.what())
              << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const StoreError& error) {
    std::cerr << console.style.error(error.what()) << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const UsageError& error) {
    std::cerr << console.style.error(error.what()) << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const std::exception& error) {
    std::cerr << console.style.error(error.what()) << '\n';
    return SOME_FAILED;
  }
}

// Once a command has written and closed its outputs, the process ends at once: the engine's
// networks, its plug-in and its threads are left to the operating system rather than torn down
// (which takes tens of milliseconds and now and then, in sanitized builds, runs into memory that
// the engine's teardown no longer has mapped), and so are the program's static objects.
int main(int argc, char** argv) {
  vyr::host::restartWithOneBlasThread(argv);
  const int status = runCommand(argc, argv);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
