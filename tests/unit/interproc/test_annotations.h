// Annotation kinds and managers shared by the interproc tests, registered at
// static initialisation like the analyses' own:
//   "TestCount"      persistent, on nodes and edges; demand numbers every
//                    node and edge of the graph (100 * solve + slot);
//   "TestDependent"  transient, on nodes; demand asks for "TestCount" on the
//                    root and puts count + 1 on every node;
//   "TestCoded"      persistent; its contents are the code ReadUpCall answers.
#pragma once

#include <string>

#include "interproc/flow_graph.h"
#include "interproc/flow_graph_annot.h"
#include "util/formatted_file.h"

namespace korvex::testing {

inline constexpr char kCountAnnot[] = "TestCount";
inline constexpr char kDependentAnnot[] = "TestDependent";
inline constexpr char kCodedAnnot[] = "TestCoded";

class CountAnnot : public FlowGraphAnnot {
 public:
  explicit CountAnnot(int value = 0) : FlowGraphAnnot(kCountAnnot), value_(value) {}
  const char* ClassName() const override { return "CountAnnot"; }
  int WriteUpCall(FormattedFile& file) const override { return file.Write(value_); }
  int ReadUpCall(FormattedFile& file) override { return file.Read(value_); }
  int value() const { return value_; }

 private:
  int value_;
};

class DependentAnnot : public TransientAnnot<CallGraphAnnot> {
 public:
  explicit DependentAnnot(int value = 0) : TransientAnnot(kDependentAnnot), value_(value) {}
  std::unique_ptr<CallGraphAnnot> Clone() const override {
    return std::make_unique<DependentAnnot>(value_);
  }
  int value() const { return value_; }

 private:
  int value_;
};

class CodedAnnot : public FlowGraphAnnot {
 public:
  explicit CodedAnnot(int code = 0) : FlowGraphAnnot(kCodedAnnot), code_(code) {}
  int WriteUpCall(FormattedFile& file) const override { return file.Write(code_); }
  int ReadUpCall(FormattedFile& file) override {
    if (file.Read(code_) != 0) return -1;
    return code_;
  }

 private:
  int code_;
};

// How often each demand-driven manager solved its problem.
int CountSolves();
int DependentSolves();
void ResetSolveCounts();

// Value of a node's or edge's annotation, -1 when it has none (no demand).
template <typename Annot, typename Owner>
int ValueOf(Owner& owner, const char* name) {
  const auto* annot = static_cast<const Annot*>(owner.GetAnnotation(name, false));
  return annot == nullptr ? -1 : annot->value();
}

}  // namespace korvex::testing
