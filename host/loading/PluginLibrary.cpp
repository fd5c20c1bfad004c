/*
 * Opens a plug-in library in the constructor, hands out its registration function, and closes it
 * in the destructor. Before handing the function out, it compares the loaded object that holds it
 * with the one that holds the program's own version function.
 */
#include "PluginLibrary.hpp"

#include <dlfcn.h>

#include <string>

#include <vyr/Version.hpp>

#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

namespace {

std::string lastLoaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

// The start address of the loaded object that holds `address`.
const void* loadedObjectOf(const void* address) {
  Dl_info information{};
  if (dladdr(address, &information) == 0) {
    return nullptr;
  }
  // Addresses within one loaded object share this base, so comparing bases tells whether two
  // functions come from the same copy.
  return information.dli_fbase;
}

}  // namespace

PluginLibrary::PluginLibrary(const std::filesystem::path& file)
    : file(file), handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  // Throwing here means the destructor does not run, so dlclose never gets a null handle.
  if (handle == nullptr) {
    throw ConfigurationError("the library " + file.string() +
                             " cannot be loaded: " + lastLoaderError());
  }
}

PluginLibrary::~PluginLibrary() { dlclose(handle); }

plugin::RegistrationFunction PluginLibrary::getRegistrationFunction() const {
  dlerror();
  void* symbol = dlsym(handle, plugin::REGISTRATION_FUNCTION_NAME);
  if (symbol == nullptr) {
    throw ConfigurationError("the library " + file.string() + " has no function " +
                             plugin::REGISTRATION_FUNCTION_NAME);
  }
  // The program's own reference to the library's version function was bound when it started.
  if (loadedObjectOf(symbol) != loadedObjectOf(reinterpret_cast<const void*>(&vyr::getVersion))) {
    throw ConfigurationError("the library " + file.string() +
                             " is not the library this program was started with; give the "
                             "installed library");
  }
  // The pointer is valid only while the library stays loaded.
  return reinterpret_cast<plugin::RegistrationFunction>(symbol);
}

}  // namespace vyr::host
