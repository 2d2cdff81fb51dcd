// FortranModule: a Fortran source file of a program, with the registry of
// its attribute classes (its trees, parse errors, interface, common blocks,
// modification time...). Its modification time is the latest of the source
// file and every file it includes, so that editing an include file makes
// every cached attribute of the module stale.
#pragma once

#include <ctime>
#include <memory>

#include "program/module.h"
#include "repository/attribute_constructor.h"

namespace korvex {

class FileSuffixHandle;

class FortranModule : public Module {
 public:
  ~FortranModule() override { Close(); }
  const char* ClassName() const override { return "FortranModule"; }
  const AttributeConstructorRegistry& GetAttributeConstructorRegistry() const override;
  // Through ModifyTimeModAttr, attached without the stamp check because it
  // decides the stamp itself.
  std::time_t GetLastModificationTime() override;

  static void RegisterAttributeConstructor(const AttributeConstructor& constructor);

  // The ".f" handle of the composition's suffix registry. Calling this keeps
  // the object file that registers the module's classes in the link: every
  // registration of the Fortran module and its attributes is in it.
  static const FileSuffixHandle& SuffixHandle();
};

std::unique_ptr<AttributedFile> NewFortranModule();

}  // namespace korvex
