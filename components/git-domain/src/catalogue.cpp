/*
 * Turns a failed access to the app's own database into a VntError, with the caller's detail as the
 * cause.
 */
#include "vantorel/git-domain/catalogue.h"

#include <string>

namespace vnt {

VntError store_error(std::string_view detail) {
  return VntError::from_texts(
      "VNT-STORE-0001", "The local app database failed.", std::string(detail),
      "Repositories on disk are unaffected; only app bookkeeping is involved.",
      "Restart the app; if it persists, report the message above.");
}

}  // namespace vnt
