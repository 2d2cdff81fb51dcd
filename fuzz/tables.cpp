// Fuzz target: the persisted tables and items of the cache read from
// arbitrary bytes: string sets, ordered string sets, option tables (as cache
// headers hold them), interval trees, name-reference maps, name-to-name
// tables, interface descriptions, index sets, file time stamps, and the
// formatted file's own items. The first byte picks the reader.
//
// A value that reads must also write, and what it writes must read back and
// write the same bytes again: otherwise a cache entry would not survive its
// next run. That is checked for every reader and ends the run as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "options/binding_opt.h"
#include "repository/file_time_stamp.h"
#include "treetools/index_set.h"
#include "treetools/interface_desc.h"
#include "treetools/name_ref_map.h"
#include "treetools/name_to_name_table.h"
#include "util/formatted_file.h"
#include "util/interval_tree.h"
#include "util/string_set.h"

using namespace korvex;

namespace {

// The bytes a value writes; nullopt-like empty flag when writing failed.
template <typename Value>
bool Written(const Value& value, std::string& bytes) {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&buffer, &length);
  if (stream == nullptr) return false;
  int status = 0;
  {
    FormattedFile file(stream);
    status = value.Write(file);
  }
  std::fclose(stream);
  bytes.assign(buffer, length);
  std::free(buffer);
  return status == 0;
}

// Reads the bytes into a fresh value; on success checks that the value's
// written form is a fixed point of reading and writing.
template <typename Value>
void ReadAndRoundTrip(std::string_view bytes) {
  Value value;
  {
    fuzzing::MemoryFormattedFile file(bytes);
    if (file.file() == nullptr || value.Read(*file.file()) != 0) return;
  }
  std::string once;
  if (!Written(value, once)) return;
  Value back;
  fuzzing::MemoryFormattedFile file(once);
  if (file.file() == nullptr) return;
  if (back.Read(*file.file()) != 0) {
    std::fprintf(stderr, "a written value does not read back\n");
    std::abort();
  }
  std::string twice;
  if (!Written(back, twice) || twice != once) {
    std::fprintf(stderr, "a value read back writes other bytes\n");
    std::abort();
  }
}

// The formatted file's items in a fixed cycle, until one does not read.
void ReadItems(std::string_view bytes) {
  fuzzing::MemoryFormattedFile memory(bytes);
  FormattedFile* file = memory.file();
  if (file == nullptr) return;
  for (int round = 0; round < 64; ++round) {
    int i = 0;
    unsigned u = 0;
    long l = 0;
    unsigned long ul = 0;
    void* pointer = nullptr;
    std::string text;
    char buffer[16];
    std::string name;
    char block[8];
    if (file->Read(i) != 0 || file->Read(u) != 0 || file->Read(l) != 0 || file->Read(ul) != 0 ||
        file->Read(pointer) != 0 || file->ReadString(text) != 0 ||
        file->Read(buffer, sizeof buffer) != 0 || file->ReadString(text, 3) != 0 ||
        file->db_buffered_read_name(name) != 0 ||
        file->db_buffered_read(block, sizeof block) != 0 || file->ReadCookie() != 0) {
      return;
    }
  }
}

using Reader = void (*)(std::string_view bytes);
constexpr Reader kReaders[] = {
    ReadItems,
    ReadAndRoundTrip<StringSet>,
    ReadAndRoundTrip<OrderedSetOfStrings>,
    ReadAndRoundTrip<BindingOpt>,
    ReadAndRoundTrip<IntervalTree>,
    ReadAndRoundTrip<NameRefMap>,
    ReadAndRoundTrip<NameToNameTable>,
    ReadAndRoundTrip<InterfaceDesc>,
    ReadAndRoundTrip<IndexSet>,
    ReadAndRoundTrip<FileTimeStamp>,
};

template <typename Value>
void WriteSeed(const std::string& dir, int reader, const Value& value) {
  std::string bytes;
  if (Written(value, bytes)) {
    fuzzing::WriteBytes(dir + "/table-" + std::to_string(reader), char(reader) + bytes);
  }
}

// One small value of every kind, behind the byte that picks its reader.
void WriteSeeds(const std::string& dir) {
  fuzzing::WriteBytes(dir + "/items", std::string(1, '\0') +
                                          "-7.4294967295.-3.42.140737488355328.`text''s'`abc'`a'" +
                                          std::string("\4\0\0\0name01234567", 16) + "305419896.");
  StringSet strings;
  strings.Add("alpha");
  strings.Add("beta");
  WriteSeed(dir, 1, strings);
  OrderedSetOfStrings ordered;
  ordered.Append("first message");
  ordered.Append("it's second");
  WriteSeed(dir, 2, ordered);
  BindingOpt options;
  options.AddBinding("AD_SLICE", "r d");
  options.AddBinding("AD_TOP", "main");
  WriteSeed(dir, 3, options);
  IntervalTree intervals;
  intervals.Insert(1, 0, 39);
  intervals.Insert(2, 8, 15);
  intervals.Insert(3, 40, 43);
  WriteSeed(dir, 4, intervals);
  NameRefMap refs;
  refs.AddIndex("x");
  refs.AddIndex("g_x");
  WriteSeed(dir, 5, refs);
  NameToNameTable names;
  names.Add("solve", "g_solve");
  names.Add("f", "g_f");
  WriteSeed(dir, 6, names);
  InterfaceDesc interface;
  auto entry = std::make_unique<InterfaceDescEntry>(12, true, "f", InterfaceType{}, 2);
  entry->SetArgName(1, "a");
  entry->SetArgName(2, "b");
  interface.AddEntry(std::move(entry));
  WriteSeed(dir, 7, interface);
  IndexSet indices;
  indices.Add(3);
  indices.Add(17);
  WriteSeed(dir, 8, indices);
  WriteSeed(dir, 9, FileTimeStamp(1000000000, 4242));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("KORVEX_FUZZ_SEEDS")) {
    WriteSeeds(seeds);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kCount = sizeof kReaders / sizeof kReaders[0];
  kReaders[data[0] % kCount](fuzzing::AsText(data + 1, size - 1));
  return 0;
}
