// AttributeTable: the attributes of one file that are in memory, keyed by
// attribute name. AttributeTables: the process-wide map from a file's unique
// name in context to its table, so that every AttributedFile opened on the
// same path in the same context shares one set of in-memory attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/named_object_table.h"

namespace korvex {

class Attribute;
class AttributedFile;

class AttributeTable : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "AttributeTable"; }

  Attribute* Lookup(std::string_view name) const;
  // Enters the attribute under its name, which must not be present yet.
  void Insert(std::unique_ptr<Attribute> attribute);
  // Takes the attribute out of the table without finalizing it.
  std::unique_ptr<Attribute> Take(std::string_view name);
  // Takes the attribute out; when nobody uses it, it is finalized (saved if
  // needed, destroyed) and null is returned; an attribute that still has
  // users is handed back to the caller.
  std::unique_ptr<Attribute> Remove(std::string_view name);
  // Removes every attribute in table order, including attributes entered
  // while this runs; returns those that still have users.
  std::vector<std::unique_ptr<Attribute>> RemoveAll();
  std::vector<Attribute*> Attributes() const;  // in table order

  // The files that have this table attached.
  std::uint32_t referenceCount() const { return static_cast<std::uint32_t>(openers_.size()); }
  const std::vector<AttributedFile*>& openers() const { return openers_; }
  void AddOpener(AttributedFile* file) { openers_.push_back(file); }
  void RemoveOpener(AttributedFile* file);

 private:
  std::vector<AttributedFile*> openers_;  // not owned
};

class AttributeTables : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "AttributeTables"; }

  // The table for the unique name, created on first use; counts the opener.
  AttributeTable* AttachAttributeTable(std::string_view uniqueName, AttributedFile* opener);
  // Counts the opener out. When it was the last one, the table leaves the
  // map and is handed to the caller, who empties it (RemoveAll) and
  // destroys it; otherwise null.
  std::unique_ptr<AttributeTable> DetachAttributeTable(std::string_view uniqueName,
                                                       AttributedFile* opener);
  AttributeTable* Lookup(std::string_view uniqueName) const;
};

// The one map of the process.
AttributeTables& TheAttributeTables();

}  // namespace korvex
