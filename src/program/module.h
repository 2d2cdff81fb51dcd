// Module: the common base of the classes of source files that a composition
// names. Generic code that works on any kind of source file (the program
// checks, the summaries) takes it.
#pragma once

#include "repository/attributed_file.h"

namespace korvex {

class Module : public AttributedFile {
 public:
  const char* ClassName() const override { return "Module"; }

  // True when, while the module was opened, one of its files was found
  // changed in a way its time stamp does not show (an include file replaced
  // by one of the same time, or edited within the same second); its cached
  // attributes were dropped, and those of a program holding it must be too.
  bool ContentChangedUnseen() const { return changedUnseen_; }

 protected:
  void NoteChangeUnseen() { changedUnseen_ = true; }

 private:
  bool changedUnseen_ = false;
};

}  // namespace korvex
