// The written form of call-graph nodes and edges, inside the written form of
// the flow graph that holds them.
#include "interproc/call_graph.h"
#include "util/formatted_file.h"

namespace korvex {
namespace {

// Writes the fields of call-graph nodes and edges in a fixed order and reads them back in the same
// order, so a change to a writer needs the matching change in its reader. A failing file operation
// ends the record with -1 and undoes nothing already transferred. Enumerations travel as plain
// integers and are checked before the cast back. A node or edge enters the name map of its graph
// only after its whole record has been accepted.
int ReadInt32(FormattedFile& file, std::int32_t& value) {
  int read = 0;
  if (file.Read(read) != 0) return -1;
  value = read;
  return 0;
}

// The casts fix the written types to the ones ReadBinding uses for its locals: unsigned for the
// length, int for scope and class.
int WriteBinding(FormattedFile& file, const ParamBinding& b) {
  if (file.WriteString(b.actual, kParamBindingNameMax) != 0 || file.Write(b.a_offset) != 0 ||
      file.Write(static_cast<unsigned>(b.a_length)) != 0 ||
      file.Write(static_cast<int>(b.a_scope)) != 0 ||
      file.Write(static_cast<int>(b.a_class)) != 0 ||
      file.WriteString(b.formal, kParamBindingNameMax) != 0 || file.Write(b.formal_index) != 0) {
    return -1;
  }
  return 0;
}

// Values outside the enumerations come only from a damaged file.
int ReadBinding(FormattedFile& file, ParamBinding& b) {
  unsigned length = 0;
  int scope = 0;
  int actualClass = 0;
  if (file.ReadString(b.actual, kParamBindingNameMax) != 0 || ReadInt32(file, b.a_offset) != 0 ||
      file.Read(length) != 0 || file.Read(scope) != 0 || file.Read(actualClass) != 0 ||
      file.ReadString(b.formal, kParamBindingNameMax) != 0 ||
      ReadInt32(file, b.formal_index) != 0) {
    return -1;
  }
  // These tests take the named enumerators as the lowest and highest of their kind, so a new
  // enumerator outside those bounds would be refused until the test is widened.
  if (scope < LocalScope || scope > GlobalScope) return -1;
  if (actualClass < ProcConstant || actualClass > OtherActual) return -1;
  b.a_length = length;
  b.a_scope = static_cast<VarScope>(scope);
  b.a_class = static_cast<ActualParamClass>(actualClass);
  return 0;
}

}  // namespace

int CallGraphNode::WriteUpCall(FormattedFile& file) const {
  if (file.WriteString(procName, kCallGraphNameMax) != 0) return -1;
  // The flag tells the reader whether a second name follows. A node without a containing procedure
  // is written as name, 0, entry_id and so on; one with it as name, 1, containing name, entry_id.
  if (file.Write(containingProcName.has_value() ? 1 : 0) != 0) return -1;
  if (containingProcName.has_value() &&
      file.WriteString(*containingProcName, kCallGraphNameMax) != 0) {
    return -1;
  }
  if (file.Write(entry_id) != 0 || file.Write(static_cast<int>(type)) != 0 ||
      file.Write(nformals) != 0 || formalParameterSet.Write(file) != 0 ||
      file.Write(procType) != 0) {
    return -1;
  }
  return 0;
}

int CallGraphNode::ReadUpCall(FormattedFile& file) {
  int hasContaining = 0;
  int nodeType = 0;
  if (file.ReadString(procName, kCallGraphNameMax) != 0 || file.Read(hasContaining) != 0) {
    return -1;
  }
  // The reset matters when the flag is 0: a name held from before would otherwise survive the
  // read.
  containingProcName.reset();
  if (hasContaining != 0) {
    std::string containing;
    if (file.ReadString(containing, kCallGraphNameMax) != 0) return -1;
    containingProcName = std::move(containing);
  }
  formalParameterSet.Clear();
  if (ReadInt32(file, entry_id) != 0 || file.Read(nodeType) != 0 ||
      ReadInt32(file, nformals) != 0 || formalParameterSet.Read(file) != 0 ||
      ReadInt32(file, procType) != 0) {
    return -1;
  }
  if (nodeType != CGNT_Procedure && nodeType != CGNT_ProcParCaller) return -1;
  // The formal count is stored beside the set itself, so the two can be compared: a count of 3
  // with a set of 2 entries is refused.
  if (nformals != formalParameterSet.NumberOfEntries()) return -1;
  type = static_cast<CallGraphNodeType>(nodeType);
  // GetCallGraph() is dereferenced here, so the node must belong to its graph before it is read.
  GetCallGraph()->AddNodeNameMapEntry(*this);
  return 0;
}

int CallGraphEdge::WriteUpCall(FormattedFile& file) const {
  if (file.WriteString(callSiteName, kCallGraphNameMax) != 0 || file.Write(c_id) != 0) return -1;
  const auto& bindings = param_bindings.All();
  // The count lets the reader know where the edge ends. With two bindings, the name, c_id and 2
  // are followed by two groups of seven values.
  if (file.Write(static_cast<unsigned>(bindings.size())) != 0) return -1;
  for (const auto& binding : bindings) {
    if (WriteBinding(file, *binding) != 0) return -1;
  }
  return 0;
}

int CallGraphEdge::ReadUpCall(FormattedFile& file) {
  unsigned count = 0;
  if (file.ReadString(callSiteName, kCallGraphNameMax) != 0 || ReadInt32(file, c_id) != 0 ||
      file.Read(count) != 0) {
    return -1;
  }
  param_bindings.Clear();
  for (unsigned i = 0; i < count; ++i) {
    // A new binding is made on each pass because the previous one was moved into param_bindings.
    // If a later one fails, the earlier ones stay bound but the edge gets no name map entry.
    ParamBinding binding;
    if (ReadBinding(file, binding) != 0) return -1;
    param_bindings.Bind(std::move(binding));
  }
  GetCallGraph()->AddEdgeNameMapEntry(*this);
  return 0;
}

}  // namespace korvex
