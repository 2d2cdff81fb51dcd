// Writing and checking the header of a cached attribute.
#include "repository/cache_header.h"

#include "options/binding_opt.h"
#include "repository/attribute.h"
#include "util/formatted_file.h"

namespace korvex {
namespace {

// Writes and checks the header that decides whether a cached value may be used. Reading must
// follow the order of writing: the version, one stamp for each file of the chain, then the option
// table. The check stops at the first mismatch and treats a failed read as one.
bool StampsMatch(FormattedFile& file, const std::vector<FileTimeStamp>& stampChain,
                 bool checkStamps) {
  for (const FileTimeStamp& current : stampChain) {
    FileTimeStamp stored;
    if (stored.Read(file) != 0) return false;
    // The stamp is read even when it is not compared, because the next stamp or the option table
    // follows it.
    if (!checkStamps) continue;
    // A null stamp on either side matches nothing: a damaged header or a
    // file that could not be stamped.
    if (stored.IsNull() || current.IsNull() || !(stored == current)) return false;
  }
  return true;
}

bool DependentOptionsUnchanged(const Attribute& attribute, const BindingOpt& stored,
                               const BindingOpt& current) {
  // Walking both tables catches an option that was bound then but not now, and the reverse.
  for (const BindingOpt* table : {&stored, &current}) {
    for (const NamedObject* entry : *table) {
      const std::string& name = entry->name();
      if (attribute.DependentOption(name) && ChangedOption(stored, current, name)) return false;
    }
  }
  return true;
}

}  // namespace

int WriteCacheHeader(FormattedFile& file, int softwareVersionId,
                     const std::vector<FileTimeStamp>& stampChain, const BindingOpt& bindings) {
  if (file.Write(softwareVersionId) != 0) return -1;
  for (const FileTimeStamp& stamp : stampChain) {
    if (stamp.Write(file) != 0) return -1;
  }
  return bindings.Write(file);
}

bool CacheHeaderIsValid(FormattedFile& file, const Attribute& attribute,
                        const std::vector<FileTimeStamp>& stampChain, bool checkStamps,
                        const BindingOpt& currentBindings) {
  int version = 0;
  if (file.Read(version) != 0 || version != attribute.SoftwareVersionId()) return false;
  // No stamp count is stored, so the chain must be as long as at saving time; otherwise the option
  // table would be read from the wrong position.
  if (!StampsMatch(file, stampChain, checkStamps)) return false;
  BindingOpt stored;
  if (stored.Read(file) != 0) return false;
  return DependentOptionsUnchanged(attribute, stored, currentBindings);
}

}  // namespace korvex
