/*
 * Turns a failed bind result, or a member kind that cannot be bound, into the exception that ends
 * the binding; neither function returns.
 */
#include "mapping/ValueBinder.h"

#include <fmt/format.h>

namespace quillmere::mapping::binding {
namespace {

constexpr std::string_view BindFailedFormat = "The value for parameter {0} was not stored: {1}";

}  // namespace

void RefuseBinding(int result, int position) {
    // sqlite3_errstr describes the code alone, so no connection handle is needed.
    throw DatabaseException::Create(static_cast<SqliteResultCode>(result),
                                    fmt::format(fmt::runtime(BindFailedFormat), position, sqlite3_errstr(result)));
}

void RefuseMemberKind(ValueKind kind) {
    throw NotSupportedError(std::string(UnsupportedBindTypeMessage) + std::string(KindName(kind)));
}

}  // namespace quillmere::mapping::binding
