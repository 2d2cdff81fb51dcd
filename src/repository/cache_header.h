// The header of a cached attribute: the software version, the time stamps of
// the file and of every file it was opened in, and the whole option table at
// saving time. The cached data is used only while the header still matches.
#pragma once

#include <vector>

#include "repository/file_time_stamp.h"

namespace korvex {

class Attribute;
class BindingOpt;
class FormattedFile;

// The version, each stamp of the chain (the file first), the bindings.
int WriteCacheHeader(FormattedFile& file, int softwareVersionId,
                     const std::vector<FileTimeStamp>& stampChain, const BindingOpt& bindings);

// True when the header describes a value that is still good for the
// attribute: same version; when checkStamps, the same stamps along the chain
// (otherwise as many stamps are read and ignored); a readable option table;
// and every option the attribute depends on bound to the same value now as
// then (also counting an option bound in only one of the two tables). Any
// unreadable or damaged header is simply not valid.
bool CacheHeaderIsValid(FormattedFile& file, const Attribute& attribute,
                        const std::vector<FileTimeStamp>& stampChain, bool checkStamps,
                        const BindingOpt& currentBindings);

}  // namespace korvex
