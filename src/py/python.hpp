#pragma once
// The one include of Python's C API; the build limits it to the stable ABI of 3.10.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
