#pragma once

#include "CommandOptions.hpp"
#include "Console.hpp"

namespace vyr::host {

/// `vyr report`: rates the image files of the paths, or reads the stored ratings of --db that
/// pass its filters, and writes the contact sheet of the outcomes; returns the exit status.
int writeContactSheet(const RateOptions& options, const Console& console);

}  // namespace vyr::host
