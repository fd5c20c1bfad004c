#pragma once

#include <stdexcept>
#include <string>

namespace vyr::host {

/// A host module that cannot be loaded: the installation is incomplete.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The address of `symbol` in the host's module `fileName`, a shared object built with the
/// program that carries what most runs never need (OpenCV's image codecs, its face cascade) and
/// whose libraries would otherwise be loaded, and take memory and start-up time, on every run.
/// The module is loaded on first use, from the folder of the program or package that holds the
/// host's code, else from the build tree's module folder, and stays loaded for the process.
/// Safe from several threads. Throws ModuleError naming the module when it cannot be
/// loaded or lacks the symbol.
void* optionalModuleSymbol(const std::string& fileName, const std::string& symbol);

}  // namespace vyr::host
