// Attribute constructors and their per-file-class registries.
#include "repository/attribute_constructor.h"

#include "repository/attribute.h"
#include "util/reports.h"

namespace korvex {

// Turns a class name into a new attribute: constructing an AttributeConstructor passes it to its
// registration function, Register stores a copy under the class name, and New looks up that copy
// and calls its function for the given file.
AttributeConstructor::AttributeConstructor(const char* className, ConstructorFn constructorFn,
                                           RegistrationFn registration)
    : NamedObject(className), attrConstructorFn_(constructorFn) {
  KORVEX_ASSERT(constructorFn != nullptr && registration != nullptr);
  registration(*this);
}

void AttributeConstructorRegistry::Register(const AttributeConstructor& constructor) {
  // The copy constructor does not register, so storing the copy cannot lead back into
  // registration.
  AddEntry(std::make_unique<AttributeConstructor>(constructor));
}

bool AttributeConstructorRegistry::IsRegistered(std::string_view className) const {
  return QueryEntry(className) != nullptr;
}

std::unique_ptr<Attribute> AttributeConstructorRegistry::New(AttributedFile* file,
                                                             std::string_view className) const {
  const auto* constructor = static_cast<const AttributeConstructor*>(QueryEntry(className));
  KORVEX_ASSERT(constructor != nullptr);
  std::unique_ptr<Attribute> attribute = constructor->attrConstructorFn()(file);
  KORVEX_ASSERT(attribute != nullptr);
  // Tables key attributes by name(), so it must equal the name that was asked for.
  attribute->set_name(std::string(className));
  return attribute;
}

}  // namespace korvex
