#pragma once

#include <stdexcept>

namespace vyr::plugin {

/// A named factory of a plug-in: a creation function that the plug-in sets and the host calls.
template <class Product>
class Factory {
 public:
  using CreateFunction = Product* (*)();

  void set(CreateFunction function) { createFunction = function; }

  bool isSet() const { return createFunction != nullptr; }

  /// A new product; ownership passes to the caller.
  Product* create() const {
    if (createFunction == nullptr) {
      throw std::logic_error("plugin::Factory: no creation function set");
    }
    return createFunction();
  }

 private:
  CreateFunction createFunction = nullptr;
};

}  // namespace vyr::plugin
