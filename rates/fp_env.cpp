#include "rates/fp_env.h"

#include <string>

#include "rates/errors.h"

namespace rates {

void SetUpExtendedArithmetic() noexcept {
  const std::uint16_t control = kX87ControlWord;
  // The clobber keeps memory accesses, and with them the arithmetic on
  // them, from moving across the load.
  __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
}

void ThrowInvalidOp() { throw EInvalidOp(std::string(messages::kInvalidOp)); }

void ThrowOverflow() { throw EOverflow(std::string(messages::kOverflow)); }

void ThrowZeroDivide() { throw EZeroDivide(std::string(messages::kZeroDivide)); }

}  // namespace rates
