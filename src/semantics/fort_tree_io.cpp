// The checked tree on file: the tree with its check state, and per-node side
// arrays written in numbering order so that a later run can attach them to
// the same nodes of the tree it reads back.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "semantics/fort_tree.h"
#include "semantics/fort_tree_internal.h"
#include "syntax/ast_export.h"

namespace korvex {

namespace {

// The check state as written: erroneous and warnings-only share one value.
int StateOnFile(ft_States state) {
  switch (state) {
    case ft_UNINITIALIZED:
    case ft_INITIALIZED:
    case ft_CORRECT:
      return state;
    default:
      return ft_WARNINGS_ONLY;
  }
}

ft_States StateFromFile(int value) {
  switch (value) {
    case ft_UNINITIALIZED:
    case ft_INITIALIZED:
    case ft_CORRECT:
      return static_cast<ft_States>(value);
    default:
      return ft_ERRONEOUS;
  }
}

// The width of the slot's block, or -1 (reported) for a slot out of range.
int SlotWidth(const FortTree& tree, int slot, const char* report) {
  const Ast_stats& stats = tree.asttab->stats;
  const int max_width = static_cast<int>(stats.side_array_width);
  if (slot < 0 || slot >= max_width) {
    std::fprintf(stderr, report, slot, max_width);
    return -1;
  }
  return std::min(static_cast<int>(stats.side_array_in_use[static_cast<std::size_t>(slot)]),
                  max_width - slot);
}

}  // namespace

int ft_Write(FortTree& tree, FormattedFile& file) {
  Asttab* previous = ast_select(tree.asttab.get());
  int status = ast_export2(file, tree.root);
  ast_restore_selection(previous);
  if (status != 0) return -1;
  if (file.Write(StateOnFile(tree.state)) != 0 || file.WriteCookie() != 0) return -1;
  return 0;
}

int ft_Read(FortTree& tree, FormattedFile& file) {
  std::unique_ptr<Asttab> table;
  const AST_INDEX root = ast_import2(&fortran_nodeinfo, file, table);
  int state = 0;
  // A damaged file must not cost the tree that is there.
  if (root == ast_null_node || !table) return -1;
  if (file.Read(state) != 0 || file.ReadCookie() != 0) {
    ast_destroy(std::move(table));
    return -1;
  }
  if (ast_current() == tree.asttab.get()) ast_restore_selection(nullptr);
  // Symbols, interfaces and numbers belong to the old tree; the next check
  // rebuilds them.
  fst_Close(std::move(tree.td));
  tree.needs.reset();
  tree.provs.reset();
  tree.NodeToNumber.reset();
  tree.NumberToNode.reset();
  tree.closing_conceal.clear();
  if (tree.asttab) ast_destroy(std::move(tree.asttab));
  tree.asttab = std::move(table);
  tree.root = root;
  ast_setroot(tree.asttab.get(), root);
  tree.state = StateFromFile(state);
  ast_select(tree.asttab.get());
  ft_OpenSymbolTables(tree);
  return 0;
}

// --- side arrays --------------------------------------------------------------------

int ft_AttachSideArray(FortTree& tree, int width, const int* initial_values) {
  return ast_attach_side_array(tree.asttab.get(), width, initial_values);
}

void ft_DetachSideArray(FortTree& tree, int slot) {
  ast_detach_side_array(tree.asttab.get(), slot);
}

int ft_GetFromSideArray(FortTree& tree, int slot, AST_INDEX node, int i) {
  Asttab* previous = ast_select(tree.asttab.get());
  const int value = ast_get_side_array(slot, node, i);
  ast_restore_selection(previous);
  return value;
}

void ft_PutToSideArray(FortTree& tree, int slot, AST_INDEX node, int i, int value) {
  Asttab* previous = ast_select(tree.asttab.get());
  ast_put_side_array(slot, node, i, value);
  ast_restore_selection(previous);
}

int ft_WriteSideArray(FortTree& tree, int slot, FormattedFile& file) {
  const int width = SlotWidth(tree, slot,
                              "Error in ft_WriteSideArray() -- trying to access slot %d, max "
                              "width is %d");
  if (width < 0) return -1;
  Asttab* previous = ast_select(tree.asttab.get());
  std::vector<std::int32_t> block(static_cast<std::size_t>(width));
  int status = 0;
  ft_WalkPreorder(tree.root, [&](AST_INDEX node) {
    for (int i = 0; i < width; ++i)
      block[static_cast<std::size_t>(i)] = ast_get_side_array(slot, node, i);
    if (width > 0 &&
        file.db_buffered_write(block.data(), block.size() * sizeof(std::int32_t)) != 0) {
      status = -1;
    }
    return true;
  });
  ast_restore_selection(previous);
  return status;
}

int ft_ReadSideArray(FortTree& tree, int slot, FormattedFile& file) {
  const int width = SlotWidth(tree, slot,
                              "Error in ft_ReadSideArray() -- tried to access slot %d, max width "
                              "is %d\n");
  if (width < 0) return -1;
  Asttab* previous = ast_select(tree.asttab.get());
  const auto& initial = tree.asttab->stats.side_array_initial_values;
  std::vector<std::int32_t> block(static_cast<std::size_t>(width));
  int status = 0;
  ft_WalkPreorder(tree.root, [&](AST_INDEX node) {
    if (status != 0 || width == 0) return status == 0;
    if (file.db_buffered_read(block.data(), block.size() * sizeof(std::int32_t)) != 0) {
      status = -1;  // a short file: the rest keep their initial values
      return false;
    }
    bool differs = false;
    for (int i = 0; i < width; ++i) {
      differs = differs ||
                block[static_cast<std::size_t>(i)] != initial[static_cast<std::size_t>(slot + i)];
    }
    if (differs) {
      for (int i = 0; i < width; ++i)
        ast_put_side_array(slot, node, i, block[static_cast<std::size_t>(i)]);
    }
    return true;
  });
  ast_restore_selection(previous);
  return status;
}

}  // namespace korvex
