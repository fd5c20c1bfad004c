/*
 * Exercises two pieces of the plug-in layer: a container holding one value per C++ type, and a
 * factory that calls whichever function was set on it. Both tests compare addresses as well as
 * values, to tell a shared object from a copy.
 */
#include <vyr/plugin/Factory.hpp>
#include <vyr/plugin/TypeMap.hpp>

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

using vyr::plugin::Factory;
using vyr::plugin::TypeMap;

struct Product {
  virtual ~Product() = default;
  int value = 0;
};

Product* makeProduct() {
  auto* product = new Product;
  product->value = 42;
  return product;
}

TEST(TypeMap, CreatesOneValuePerTypeOnFirstAccess) {
  TypeMap types;
  EXPECT_EQ(types.size(), 0u);
  auto& numbers = types.get<std::map<std::string, int>>();
  numbers["one"] = 1;
  EXPECT_EQ(types.size(), 1u);
  using Numbers = std::map<std::string, int>;
  // The alias names the same type as the access above, so the same entry must come back and the
  // size stays at one.
  EXPECT_EQ(&types.get<Numbers>(), &numbers);
  EXPECT_EQ(types.get<Numbers>().at("one"), 1);
  types.get<std::string>() = "text";
  EXPECT_EQ(types.size(), 2u);
  EXPECT_EQ(types.get<Numbers>().size(), 1u);
}

TEST(Factory, CreatesThroughTheFunctionSet) {
  Factory<Product> factory;
  EXPECT_FALSE(factory.isSet());
  EXPECT_THROW(factory.create(), std::logic_error);
  factory.set(&makeProduct);
  ASSERT_TRUE(factory.isSet());
  // create() hands over a raw pointer, so the test takes ownership. Both products are alive
  // together, so differing addresses prove two objects.
  std::unique_ptr<Product> first(factory.create());
  std::unique_ptr<Product> second(factory.create());
  EXPECT_EQ(first->value, 42);
  EXPECT_NE(first.get(), second.get());
}

}  // namespace
