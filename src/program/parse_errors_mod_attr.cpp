// Collecting a module's error listing from its checked tree and module text.
#include "program/parse_errors_mod_attr.h"

#include "program/fort_text_tree_mod_attr.h"
#include "program/fort_tree_mod_attr.h"
#include "repository/attributed_file.h"

namespace korvex {
namespace {

// An erroneous tree always gives a listing: an empty one would let the
// program checks fail later for this module without saying why.
void CollectListing(FortTextTree& text, OrderedSetOfStrings& oss) {
  ListingHandlers handlers;
  handlers.erroneous = [&oss](const std::string& line) { oss.Append(line); };
  handlers.message = [&oss](const std::string& message) { oss.Append(message); };
  const int before = oss.Size();
  ftt_Listing(text, handlers);
  if (oss.Size() == before) {
    oss.Append(
        ">>> The module has an error that no source line shows; please report it to the "
        "korvex developers");
  }
}

}  // namespace

int ParseErrorsFortModAttr::ComputeUpCall() {
  auto* treeAttr = File()->AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  if (treeAttr == nullptr) return -1;
  treeAttr->AstSelect();
  FortTree& tree = treeAttr->Tree();
  const ft_States state = ft_GetState(tree);
  if (state == ft_ERRONEOUS || state == ft_INITIALIZED) {
    auto* textAttr = File()->AttachAttributeAs<FortTextTreeModAttr>(kFortTextTreeModAttr);
    // Without the text the listing cannot be made; an empty list would pass
    // an erroneous module as correct.
    if (textAttr == nullptr || textAttr->Text() == nullptr) {
      if (textAttr != nullptr) File()->DetachAttribute(textAttr, CACHE_FLUSH_LRU);
      File()->DetachAttribute(treeAttr, CACHE_FLUSH_LRU);
      return -1;
    }
    FortTextTree& text = *textAttr->Text();
    if (state == ft_ERRONEOUS || CheckWithText(tree, text) == ft_ERRONEOUS) {
      CollectListing(text, oss);
    }
    File()->DetachAttribute(textAttr, CACHE_FLUSH_LRU);
  }
  File()->DetachAttribute(treeAttr, CACHE_FLUSH_LRU);
  return 0;
}

void ParseErrorsFortModAttr::DetachUpCall() {
  File()->DetachAttributeIfUnreferenced(kFortTextTreeModAttr);
  File()->DetachAttributeIfUnreferenced(kFortTreeModAttr);
}

int ParseErrorsFortModAttr::ReadUpCall(FormattedFile& file) {
  oss.DeallocateStrings();
  return oss.Read(file);
}

}  // namespace korvex
