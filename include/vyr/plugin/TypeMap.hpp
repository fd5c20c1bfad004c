#pragma once

#include <map>
#include <memory>
#include <typeindex>

// Failures: none beyond allocation.

namespace vyr::plugin {

/// Holds one value per type, default-constructed on first access. The host owns the map and
/// hands it to a plug-in's registration function, which enters its factories into it.
///
/// Types are told apart by std::type_index, whose comparison goes by the type's mangled name,
/// so a host and a plug-in loaded with dlopen agree on the entry for a type.
class TypeMap {
 public:
  /// The value held for T, created when the map holds none. The reference stays valid for as
  /// long as the map lives.
  template <class T>
  T& get() {
    auto entry = entries.find(std::type_index(typeid(T)));
    if (entry == entries.end()) {
      entry = entries.emplace(std::type_index(typeid(T)), std::make_shared<T>()).first;
    }
    return *static_cast<T*>(entry->second.get());
  }

  /// How many types the map holds a value for.
  std::size_t size() const { return entries.size(); }

 private:
  // shared_ptr<void> keeps the deleter of the real type, so every value is destroyed properly.
  std::map<std::type_index, std::shared_ptr<void>> entries;
};

}  // namespace vyr::plugin
