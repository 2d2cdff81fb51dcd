// Object: the root of attributes and attributed files. Besides its class name
// it offers two initialisation hooks and a small observer protocol (observers
// are told when an object they watch reports a change).
#pragma once

#include <vector>

namespace korvex {

class Object {
 public:
  Object() = default;
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual const char* ClassName() const = 0;
  virtual void Init() {}
  virtual void PostInit() {}

  // Observer protocol: Changed() tells every observer through Notify, whose
  // default passes the news on to NoteChange.
  void AddObserver(Object* observer);
  void RemoveObserver(Object* observer);
  virtual void Notify(Object* changed) { NoteChange(changed); }
  virtual void Changed();
  virtual void NoteChange(Object* /*changed*/) {}

 private:
  std::vector<Object*> observers_;  // not owned
};

}  // namespace korvex
