#include "KrErrors.h"

// The error family is header-only; this unit keeps the vtables of the root kinds in the SDK.
namespace corvane {
namespace errors {
namespace {
[[maybe_unused]] const char* const kDefaultMessage = "corvane sdk error";
}
}  // namespace errors
}  // namespace corvane
