// StringSet and OrderedSetOfStrings with their dumps and persisted forms.
#include "util/string_set.h"

#include <algorithm>
#include <cstdio>

#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Both string collections persist as a count and the texts.
template <typename Texts, typename TextOf>
int WriteTexts(FormattedFile& file, int count, const Texts& texts, TextOf text_of) {
  // The count goes first because ReadTexts relies on it to know how many texts follow.
  if (file.Write(count) != 0) return -1;
  for (const auto& item : texts) {
    if (file.WriteString(text_of(item)) != 0) return -1;
  }
  return 0;
}

// Passes each text to add, which decides how it is stored: a StringSet drops duplicates, an
// OrderedSetOfStrings keeps them. A negative count or a failed read gives -1, and the texts added
// before the failure stay.
template <typename Add>
int ReadTexts(FormattedFile& file, Add add) {
  int count = 0;
  if (file.Read(count) != 0 || count < 0) return -1;
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (file.ReadString(text) != 0) return -1;
    add(text);
  }
  return 0;
}

}  // namespace

// ---- StringSet ----

StringSet::StringSet(const StringSet& other) : NamedObjectTable() { *this |= other; }

StringSet& StringSet::operator=(const StringSet& other) {
  // Without this test, assigning a set to itself would clear the very members about to be copied.
  if (this != &other) {
    Clear();
    *this |= other;
  }
  return *this;
}

// The base version is an assertion report. A plain NamedObject is enough here, as a member carries
// nothing but its name.
std::unique_ptr<NamedObject> StringSet::NewEntry() const { return std::make_unique<NamedObject>(); }

// AddEntry replaces an entry of the same name, which would destroy the old object and leave
// pointers from GetMember dangling. Testing first keeps the existing member and its position.
void StringSet::Add(std::string_view text) {
  if (!IsMember(text)) AddEntry(std::make_unique<NamedObject>(std::string(text)));
}

void StringSet::Delete(std::string_view text) { DeleteEntry(text); }

bool StringSet::IsMember(std::string_view text) const { return QueryEntry(text) != nullptr; }

// The pointer refers to the member's own name, so it holds only while that member stays in the set
// and keeps its name.
const char* StringSet::GetMember(int index) const {
  const NamedObject* member = GetEntryByIndex(index);
  return member == nullptr ? nullptr : member->name().c_str();
}

int StringSet::GetMemberIndex(std::string_view text) const { return GetEntryIndex(text); }

bool StringSet::Extract(std::string& member) {
  const char* first = GetMember(0);
  if (first == nullptr) return false;
  // Copied before Delete, which destroys the member that first points into. Since deleting moves
  // the last entry into the hole, repeated calls on a, b, c give a, c, b.
  member = first;
  Delete(member);
  return true;
}

bool StringSet::operator==(const StringSet& other) const {
  // Members are unique, so with equal sizes it is enough to look up one set's members in the
  // other. Order plays no part.
  if (Size() != other.Size()) return false;
  for (const NamedObject* member : other) {
    if (!IsMember(member->name())) return false;
  }
  return true;
}

StringSet& StringSet::operator|=(const StringSet& other) {
  if (this == &other) return *this;
  for (const NamedObject* member : other) Add(member->name());
  return *this;
}

void StringSet::Dump() const {
  std::fputs("StringSet:\n", stderr);
  for (const NamedObject* member : *this) std::fprintf(stderr, "%s ", member->name().c_str());
}

int StringSet::Write(FormattedFile& file) const {
  return WriteTexts(file, Size(), *this,
                    [](const NamedObject* member) -> const std::string& { return member->name(); });
}

int StringSet::Read(FormattedFile& file) {
  return ReadTexts(file, [this](const std::string& text) { Add(text); });
}

// ---- StringSetSortedIterator ----

StringSetSortedIterator::StringSetSortedIterator(const StringSet& set) : set_(set) { Reset(); }

void StringSetSortedIterator::Reset() {
  // Takes a new snapshot of the set. It holds pointers into the members' names, so no member may
  // be removed while the iterator is in use; members added later appear only after another Reset.
  sorted_.clear();
  for (const NamedObject* member : set_) sorted_.push_back(member->name().c_str());
  // Comparing through string_view orders by content; comparing the bare pointers would order by
  // address.
  std::sort(sorted_.begin(), sorted_.end(),
            [](const char* a, const char* b) { return std::string_view(a) < std::string_view(b); });
  position_ = 0;
}

const char* StringSetSortedIterator::Current() const {
  return position_ < sorted_.size() ? sorted_[position_] : nullptr;
}

// ---- OrderedSetOfStrings ----

void OrderedSetOfStrings::Append(std::string text) { texts_.push_back(std::move(text)); }

const std::string& OrderedSetOfStrings::operator[](int index) const {
  KORVEX_ASSERT(index >= 0 && index < Size());
  return texts_[static_cast<std::size_t>(index)];
}

void OrderedSetOfStrings::Print() const {
  for (const std::string& text : texts_) std::fprintf(stderr, "%s\n", text.c_str());
}

int OrderedSetOfStrings::Write(FormattedFile& file) const {
  return WriteTexts(file, Size(), texts_,
                    [](const std::string& text) -> const std::string& { return text; });
}

int OrderedSetOfStrings::Read(FormattedFile& file) {
  return ReadTexts(file, [this](const std::string& text) { Append(text); });
}

}  // namespace korvex
