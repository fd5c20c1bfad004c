#pragma once

#include "CommandOptions.hpp"
#include "Console.hpp"

namespace vyr::host {

/// `vyr rate`: rates the image files of the paths and writes a row for each to the standard
/// output, with the store, sidecars and groups the options ask for; returns the exit status.
int rateFiles(const RateOptions& options, const Console& console);

}  // namespace vyr::host
