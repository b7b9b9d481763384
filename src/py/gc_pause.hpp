#pragma once
// Pauses the cyclic garbage collector while a call builds many container
// objects (a million result tuples would otherwise trigger collection after
// collection over the growing list); the previous state comes back after.
#include "py/python.hpp"

namespace kv::py {

class GcPause {
 public:
  GcPause() : was_enabled_(PyGC_Disable() == 1) {}
  ~GcPause() {
    if (was_enabled_) PyGC_Enable();
  }
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;

 private:
  bool was_enabled_;
};

}  // namespace kv::py
