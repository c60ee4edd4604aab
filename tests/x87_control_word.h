#pragma once

#include <cstdint>

// The x87 control word of the calling thread, read and loaded. Each with a
// memory clobber, so that no arithmetic on memory moves across it.
namespace test_support {

inline std::uint16_t ControlWord() {
  std::uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}

inline void LoadControlWord(std::uint16_t control) {
  __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
}

}  // namespace test_support
