// The one error value of the system and the Result type that carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"

namespace vnt {

// An error that speaks to the user in four parts: what failed (summary), what happened,
// what remains safe, and what to do next. `details` is optional machine-readable JSON,
// held as compact JSON text whose objects have their members in ascending byte order of
// the key (so "null" is a present value, distinct from no details at all).
struct VntError {
  std::string code;
  std::string summary;
  std::string what_happened;
  std::string what_remains_safe;
  std::string recommended_action;
  std::optional<std::string> details;

  // The builders differ only in which texts the caller composed; all make the same record.
  static VntError new_static(std::string_view code, std::string_view summary,
                             std::string_view what_happened, std::string_view what_remains_safe,
                             std::string_view recommended_action);
  static VntError from_texts(std::string code, std::string summary, std::string what_happened,
                             std::string what_remains_safe, std::string recommended_action);
  static VntError new_with_summary(std::string code, std::string summary,
                                   std::string what_happened, std::string what_remains_safe,
                                   std::string recommended_action);

  // Replaces any details held before. `details_json` must be one JSON value; objects are
  // re-ordered by key so that the stored text is canonical.
  VntError with_details(std::string_view details_json) &&;
  // Marks an error that ended a planning request (see the error envelope consumers).
  VntError with_planning_details() &&;

  // "{code}: {summary}"
  std::string fmt_display() const;
  // "{code}: {summary} {what happened}": the one line that tells a failure with its cause,
  // where a record keeps a failure as text.
  std::string fmt_with_cause() const;
  // The error envelope: {code, summary, whatHappened, whatRemainsSafe, recommendedAction,
  // details}, details left out when absent.
  std::string to_json() const;

  // True when what_happened, ASCII-lowercased, names a permission failure.
  bool is_permission_denied() const;

  friend bool operator==(const VntError&, const VntError&) = default;
};

template <class T>
using Result = Expected<T, VntError>;

}  // namespace vnt
