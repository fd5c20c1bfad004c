#include "OptionalModule.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace vyr::host {

namespace {

// The folders a module is looked for in, in order: beside the loaded file that holds this code
// (the program, or the Python package's native module), then the build tree's module folder.
std::vector<std::filesystem::path> moduleFolders() {
  std::vector<std::filesystem::path> folders;
  Dl_info information{};
  if (dladdr(reinterpret_cast<const void*>(&optionalModuleSymbol), &information) != 0 &&
      information.dli_fname != nullptr && *information.dli_fname != '\0') {
    std::error_code error;
    const auto file = std::filesystem::canonical(information.dli_fname, error);
    if (!error) {
      folders.push_back(file.parent_path());
    }
  }
  folders.emplace_back(VYR_HOST_MODULE_FOLDER);
  return folders;
}

void* loadModule(const std::string& fileName) {
  std::string tried;
  for (const auto& folder : moduleFolders()) {
    const auto file = folder / fileName;
    if (!std::filesystem::exists(file)) {
      tried += (tried.empty() ? "" : ", ") + folder.string();
      continue;
    }
    // Never closed: the objects and functions it hands out live as long as the process.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      throw ModuleError("the module " + file.string() +
                        " cannot be loaded: " + (error != nullptr ? error : "unknown error"));
    }
    return handle;
  }
  throw ModuleError("the module " + fileName + " is in none of the folders " + tried);
}

}  // namespace

void* optionalModuleSymbol(const std::string& fileName, const std::string& symbol) {
  static std::mutex mutex;
  static std::map<std::string, void*> handles;
  const std::lock_guard<std::mutex> lock(mutex);
  auto loaded = handles.find(fileName);
  if (loaded == handles.end()) {
    loaded = handles.emplace(fileName, loadModule(fileName)).first;
  }
  void* address = dlsym(loaded->second, symbol.c_str());
  if (address == nullptr) {
    throw ModuleError("the module " + fileName + " has no function " + symbol);
  }
  return address;
}

}  // namespace vyr::host
