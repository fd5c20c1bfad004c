#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>

namespace vyr::algorithms::tagging {

/// Owns a finished tag tree and indexes its nodes by index and by name. Read-only once built,
/// so concurrent reads need no lock. Where indices or names repeat, the node visited last in
/// breadth-first order wins.
class VYR_EXPORT AnnotationMap {
 public:
  AnnotationMap();
  /// Takes the tree and indexes it; the tree is not checked. A null tree gives an empty map.
  explicit AnnotationMap(std::unique_ptr<AnnotationRoot> root);
  AnnotationMap(AnnotationMap&&) noexcept;
  AnnotationMap& operator=(AnnotationMap&&) noexcept;
  ~AnnotationMap();

  bool hasId(const int& id) const;
  bool hasName(const std::string& name) const;
  /// Throws std::runtime_error when no node carries `id`.
  const AnnotationNode* getNode(const int& id) const;
  /// Throws std::runtime_error when no node carries `name`.
  const AnnotationNode* getNode(const std::string& name) const;
  /// Every node of the tree in breadth-first order.
  std::vector<const AnnotationNode*> getAllNodes() const;

 private:
  std::unique_ptr<AnnotationRoot> root;
  std::map<int, const AnnotationNode*> nodesById;
  std::map<std::string, const AnnotationNode*> nodesByName;
  std::vector<const AnnotationNode*> nodes;
};

}  // namespace vyr::algorithms::tagging
