// In-memory attribute tables, per file and process-wide.
#include "repository/attribute_table.h"

#include <algorithm>

#include "repository/attribute.h"
#include "util/reports.h"

namespace korvex {
namespace {

// The table owns its attributes through these entries, so that an attribute
// can leave the table without being destroyed.
class AttributeTableEntry : public NamedObject {
 public:
  // The base is initialised before attribute_, so the name is read while the parameter still owns
  // the attribute.
  explicit AttributeTableEntry(std::unique_ptr<Attribute> attribute)
      : NamedObject(attribute->name()), attribute_(std::move(attribute)) {}
  const char* ClassName() const override { return "AttributeTableEntry"; }
  Attribute* attribute() const { return attribute_.get(); }
  // Leaves attribute() null, so the entry has to leave the table right afterwards, as Take does.
  std::unique_ptr<Attribute> Release() { return std::move(attribute_); }

 private:
  std::unique_ptr<Attribute> attribute_;
};

class AttributeTablesEntry : public NamedObject {
 public:
  explicit AttributeTablesEntry(std::string uniqueName)
      : NamedObject(std::move(uniqueName)), attrTable_(std::make_unique<AttributeTable>()) {}
  const char* ClassName() const override { return "AttributeTablesEntry"; }
  AttributeTable* attrTable() const { return attrTable_.get(); }
  std::unique_ptr<AttributeTable> Release() { return std::move(attrTable_); }

 private:
  std::unique_ptr<AttributeTable> attrTable_;
};

}  // namespace

Attribute* AttributeTable::Lookup(std::string_view name) const {
  // The downcast relies on each entry having the type that Insert adds.
  const auto* entry = static_cast<const AttributeTableEntry*>(QueryEntry(name));
  return entry != nullptr ? entry->attribute() : nullptr;
}

void AttributeTable::Insert(std::unique_ptr<Attribute> attribute) {
  // Replacing an attribute in place would destroy it under its users.
  KORVEX_ASSERT(attribute != nullptr && QueryEntry(attribute->name()) == nullptr);
  AddEntry(std::make_unique<AttributeTableEntry>(std::move(attribute)));
}

std::unique_ptr<Attribute> AttributeTable::Take(std::string_view name) {
  auto* entry = static_cast<AttributeTableEntry*>(QueryEntry(name));
  if (entry == nullptr) return nullptr;
  // Released first, because deleting the entry would otherwise destroy the attribute with it. The
  // local then keeps the attribute alive through DeleteEntry, even when name refers to the
  // attribute's own string.
  std::unique_ptr<Attribute> attribute = entry->Release();
  DeleteEntry(name);
  return attribute;
}

std::unique_ptr<Attribute> AttributeTable::Remove(std::string_view name) {
  std::unique_ptr<Attribute> attribute = Take(name);
  // A null result means absent or finalized. Anything else is out of the table but still in use,
  // so the caller must keep it alive until its last detach.
  if (attribute == nullptr || attribute->RefCount() > 0) return attribute;
  // The table is consistent again before any attribute code runs.
  Attribute::Finalize(std::move(attribute));
  return nullptr;
}

std::vector<std::unique_ptr<Attribute>> AttributeTable::RemoveAll() {
  std::vector<std::unique_ptr<Attribute>> inUse;
  // Each pass works on a snapshot of names. With a and b in the table and c entered while a is
  // finalized, the first pass removes a and b, the second c. Attributes in use leave the table
  // too, so they do not keep the loop going.
  while (NumberOfEntries() > 0) {
    // Finalizing may detach, remove or even attach other attributes, so each
    // name is looked up again before it is removed.
    std::vector<std::string> names;
    for (const Attribute* attribute : Attributes()) names.push_back(attribute->name());
    for (const std::string& name : names) {
      std::unique_ptr<Attribute> kept = Remove(name);
      if (kept != nullptr) inUse.push_back(std::move(kept));
    }
  }
  return inUse;
}

// The pointers are borrowed and dangle once their attribute is finalized, so callers that remove
// entries while looping collect names instead.
std::vector<Attribute*> AttributeTable::Attributes() const {
  std::vector<Attribute*> attributes;
  for (NamedObject* entry : *this) {
    attributes.push_back(static_cast<AttributeTableEntry*>(entry)->attribute());
  }
  return attributes;
}

void AttributeTable::RemoveOpener(AttributedFile* file) {
  // Erases one occurrence and keeps the order of the rest, so the front opener, which inherits
  // attributes in HandOverAttributes, is the one attached earliest. An unknown file changes
  // nothing.
  const auto found = std::find(openers_.begin(), openers_.end(), file);
  if (found != openers_.end()) openers_.erase(found);
}

AttributeTable* AttributeTables::AttachAttributeTable(std::string_view uniqueName,
                                                      AttributedFile* opener) {
  auto* entry = static_cast<AttributeTablesEntry*>(QueryEntry(uniqueName));
  if (entry == nullptr) {
    auto created = std::make_unique<AttributeTablesEntry>(std::string(uniqueName));
    // Taken before the move empties created; the entry itself stays at the same address.
    entry = created.get();
    AddEntry(std::move(created));
  }
  entry->attrTable()->AddOpener(opener);
  return entry->attrTable();
}

std::unique_ptr<AttributeTable> AttributeTables::DetachAttributeTable(std::string_view uniqueName,
                                                                      AttributedFile* opener) {
  auto* entry = static_cast<AttributeTablesEntry*>(QueryEntry(uniqueName));
  if (entry == nullptr) return nullptr;
  entry->attrTable()->RemoveOpener(opener);
  // Tested after the opener is removed: with two openers, the first detach leaves 1 and returns
  // null, the second leaves 0 and hands over the table.
  if (entry->attrTable()->referenceCount() > 0) return nullptr;
  // The map lets go of the table before the caller empties it, so a file opened under this name
  // meanwhile gets a new table.
  std::unique_ptr<AttributeTable> table = entry->Release();
  DeleteEntry(uniqueName);
  return table;
}

// Does not count an opener, so the result is valid only while some opener stays attached.
AttributeTable* AttributeTables::Lookup(std::string_view uniqueName) const {
  const auto* entry = static_cast<const AttributeTablesEntry*>(QueryEntry(uniqueName));
  return entry != nullptr ? entry->attrTable() : nullptr;
}

AttributeTables& TheAttributeTables() {
  // Never destroyed: files may still be closed by destructors that run
  // during static destruction.
  static auto* tables = new AttributeTables();
  return *tables;
}

}  // namespace korvex
