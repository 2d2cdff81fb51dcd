// AttributeConstructor and AttributeConstructorRegistry: which attribute
// classes exist for which file class. Each attribute class has one static
// AttributeConstructor; constructing it hands it to the registration function
// of its file class, which adds it to that class's registry. Registries are
// built on first use (function-local statics), so the order in which source
// units are initialised does not matter.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/named_object_table.h"

namespace korvex {

class Attribute;
class AttributedFile;

class AttributeConstructor : public NamedObject {
 public:
  using ConstructorFn = std::unique_ptr<Attribute> (*)(AttributedFile* file);
  using RegistrationFn = void (*)(const AttributeConstructor& constructor);

  // Registers itself through registration.
  AttributeConstructor(const char* className, ConstructorFn constructorFn,
                       RegistrationFn registration);
  // A registry's own copy (no registration).
  AttributeConstructor(const AttributeConstructor& other)
      : NamedObject(other.name()), attrConstructorFn_(other.attrConstructorFn_) {}
  AttributeConstructor& operator=(const AttributeConstructor&) = delete;

  const char* ClassName() const override { return "AttributeConstructor"; }
  ConstructorFn attrConstructorFn() const { return attrConstructorFn_; }

 private:
  ConstructorFn attrConstructorFn_;
};

// Builds an attribute of class T; the usual constructor function.
template <typename T>
std::unique_ptr<Attribute> ConstructAttribute(AttributedFile* file) {
  return std::make_unique<T>(file);
}

class AttributeConstructorRegistry : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "AttributeConstructorRegistry"; }

  // A second registration of a name replaces the first.
  void Register(const AttributeConstructor& constructor);
  bool IsRegistered(std::string_view className) const;
  // A new attribute of that class for the file, named after the class. A
  // name that is not registered is an assertion report.
  std::unique_ptr<Attribute> New(AttributedFile* file, std::string_view className) const;
};

}  // namespace korvex
