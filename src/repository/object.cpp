// The root object and its observer list.
#include "repository/object.h"

#include <algorithm>

namespace korvex {

Object::~Object() = default;

void Object::AddObserver(Object* observer) {
  if (observer == nullptr) return;
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void Object::RemoveObserver(Object* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Object::Changed() {
  // A copy, so that an observer may unsubscribe while it is being told.
  const std::vector<Object*> observers = observers_;
  for (Object* observer : observers) observer->Notify(this);
}

}  // namespace korvex
