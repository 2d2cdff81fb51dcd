// The name hash shared by the keyed tables.
#include "util/hash_table.h"

namespace korvex {

std::uint32_t HashStringValue(std::string_view text) {
  std::uint32_t sum = 0;
  for (const char c : text) {
    sum += static_cast<std::uint32_t>(static_cast<unsigned char>(c) & 0x3f);
    sum = (sum << 5) | (sum >> 27);
  }
  return sum;
}

}  // namespace korvex
