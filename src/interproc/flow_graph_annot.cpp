// Annotations and the table of them that each node and edge owns, with the
// table's written form.
#include "interproc/flow_graph_annot.h"

#include <string>

#include "interproc/flow_graph.h"
#include "interproc/flow_graph_annot_mgr.h"
#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

// ---- FlowGraphAnnot ----

std::unique_ptr<FlowGraphAnnot> FlowGraphAnnot::BaseClone() const {
  // No value is returned after the report, so this relies on AssertionReport not coming back.
  AssertionReport(__FILE__, __LINE__);
}

void FlowGraphAnnot::Print() const { Dump(); }

std::unique_ptr<OrderedSetOfStrings> FlowGraphAnnot::CreateOrderedSetOfStrings(int) const {
  return nullptr;
}

std::unique_ptr<CallGraphAnnot> CallGraphAnnot::Clone() const {
  // BaseClone of a call-graph annotation forwards to Clone, so a kind that overrides neither ends
  // here whichever of the two is called.
  AssertionReport(__FILE__, __LINE__);
}

// ---- FlowGraphAnnotTable ----

FlowGraphAnnot* FlowGraphAnnotTable::Query(std::string_view name) const {
  return static_cast<FlowGraphAnnot*>(QueryEntry(name));
}

void FlowGraphAnnotTable::Put(std::unique_ptr<FlowGraphAnnot> annot) {
  KORVEX_ASSERT(annot != nullptr);
  AddEntry(std::move(annot));
}

int FlowGraphAnnotTable::Write(FormattedFile& file) const {
  // The count includes transient annotations, because their names are written too. With three
  // annotations of which one is transient, the file holds 3, three names and two sets of contents.
  if (file.Write(static_cast<unsigned>(NumberOfEntries())) != 0) return -1;
  for (const NamedObject* annot : *this) {
    if (file.WriteString(annot->name(), FormattedFile::kMaxString) != 0) return -1;
    const int code = annot->WriteUpCall(file);
    if (code != 0 && code != 1) return code;
  }
  return 0;
}

int FlowGraphAnnotTable::Read(FormattedFile& file, FlowGraphElement& owner) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  for (unsigned i = 0; i < count; ++i) {
    if (const int code = ReadOne(file, owner); code != 0) return code;
  }
  return 0;
}

// Reads one annotation: made empty by its manager for this kind of owner,
// then filled by its ReadUpCall.
int FlowGraphAnnotTable::ReadOne(FormattedFile& file, FlowGraphElement& owner) {
  std::string name;
  if (file.ReadString(name, FormattedFile::kMaxString) != 0) return -1;
  FlowGraphAnnotMgr* manager = FlowGraphAnnotMgrLookUp(name);
  // Nothing in the record tells how long the contents are, so those of an unknown annotation
  // cannot be skipped to reach the next name.
  if (manager == nullptr) return -1;
  std::unique_ptr<FlowGraphAnnot> annot = owner.NewAnnotFrom(*manager);
  if (annot == nullptr) return -1;
  // The name is set before the annotation enters the table, so it is filed under the name read
  // from the file.
  annot->set_name(name);
  const int code = annot->ReadUpCall(file);
  if (code == 0) Put(std::move(annot));
  // Turning 1 into 0 lets the loop in Read go on to the next annotation. One that was not put into
  // the table is destroyed with the local pointer.
  return code == 1 ? 0 : code;
}

}  // namespace korvex
