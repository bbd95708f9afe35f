// An element type that checks its own lifetime: every construction must be
// into raw storage, every copy and assignment must read a live object, and
// every destruction must end a live one. Containers that leak, destroy
// twice or read a destroyed element fail the test that uses them.
#pragma once

#include <cstddef>
#include <set>

#include <gtest/gtest.h>

namespace tessel_test {

struct lifetimes {
  std::set<const void*> live;
  long constructed = 0;
  long destroyed = 0;

  static lifetimes& get() {
    static lifetimes s;
    return s;
  }
  void born(const void* p) {
    if (!live.insert(p).second)
      ADD_FAILURE() << "constructed over a live object at " << p;
    ++constructed;
  }
  void check_live(const void* p, const char* what) {
    if (!live.count(p))
      ADD_FAILURE() << what << " a dead object at " << p;
  }
  void died(const void* p) {
    if (!live.erase(p))
      ADD_FAILURE() << "destroyed a dead object at " << p;
    ++destroyed;
  }
};

// Size bytes in all, like the element types whose limits it stands for.
template <size_t Size = 8> struct tracked {
  int value;
  char pad[Size - sizeof(int)];

  tracked(int n_value = 0) : value(n_value) { lifetimes::get().born(this); }
  tracked(const tracked& o) : value(o.value) {
    lifetimes::get().check_live(&o, "copied from");
    lifetimes::get().born(this);
  }
  tracked& operator=(const tracked& o) {
    lifetimes::get().check_live(this, "assigned to");
    lifetimes::get().check_live(&o, "assigned from");
    value = o.value;
    return *this;
  }
  ~tracked() {
    lifetimes::get().died(this);
    value = -1;
  }
  bool operator<(const tracked& o) const { return value < o.value; }
};

} // namespace tessel_test
