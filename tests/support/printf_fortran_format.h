// The former field-code formatter (snprintf digits), the reference of the
// comparison tests and of bench/format_check.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/fortran_format.h"

namespace morvelan::printf_reference {

// The lines `layout` renders with `args`, as fortran_format rendered them
// when its digits came from snprintf.
std::vector<std::string> printf_fortran_format(std::string_view layout, std::span<const FmtArg> args);

}  // namespace morvelan::printf_reference
