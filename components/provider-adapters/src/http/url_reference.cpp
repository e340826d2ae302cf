/*
 * Turns a base URL and a reference into one target URL in three stages: split both into
 * components, choose each component from the reference or the base, then join them again. Dot
 * segments are removed from the path except where the base's path is taken over whole. Components
 * are views into the caller's strings, and only the joined result owns its text.
 */
#include "http/url_reference.h"

#include <optional>

namespace vnt::provider_adapters {
namespace {

// The five components of RFC 3986 appendix B; a component that is absent differs from one
// that is present and empty.
struct Components {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

Components split(std::string_view uri) {
  Components c;
  // A colon counts as the end of a scheme only if no '/', '?' or '#' precedes it, so "a/b:c" is
  // all path.
  const std::size_t colon = uri.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      uri.substr(0, colon).find_first_of("/?#") == std::string_view::npos) {
    c.scheme = uri.substr(0, colon);
    uri.remove_prefix(colon + 1);
  }
  if (uri.starts_with("//")) {
    uri.remove_prefix(2);
    const std::size_t end = uri.find_first_of("/?#");
    c.authority = uri.substr(0, end);
    uri.remove_prefix(end == std::string_view::npos ? uri.size() : end);
  }
  // The fragment must come off before the query, because a '?' after '#' belongs to the fragment:
  // "p#a?b" has no query.
  if (const std::size_t hash = uri.find('#'); hash != std::string_view::npos) {
    c.fragment = uri.substr(hash + 1);
    uri = uri.substr(0, hash);
  }
  if (const std::size_t question = uri.find('?'); question != std::string_view::npos) {
    c.query = uri.substr(question + 1);
    uri = uri.substr(0, question);
  }
  c.path = uri;
  return c;
}

// RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // Keeps the slash that starts the next segment and drops the last segment written.
      // "/a/b/../c" has output "/a/b" here, goes back to "/a" and ends as "/a/c"; with empty
      // output there is nothing to drop.
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t last = output.rfind('/');
      output.resize(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Moves one segment together with its leading slash, so the search starts after that slash.
      const std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
      output.append(input.substr(0, next));
      input.remove_prefix(next == std::string_view::npos ? input.size() : next);
    }
  }
  return output;
}

// RFC 3986 section 5.2.3.
std::string merge(const Components& base, std::string_view reference_path) {
  if (base.authority && base.path.empty()) return "/" + std::string(reference_path);
  const std::size_t last = base.path.rfind('/');
  if (last == std::string_view::npos) return std::string(reference_path);
  return std::string(base.path.substr(0, last + 1)) + std::string(reference_path);
}

}  // namespace

std::string resolve_reference(std::string_view base_uri, std::string_view reference) {
  const Components base = split(base_uri);
  const Components r = split(reference);
  std::optional<std::string_view> scheme = r.scheme;
  std::optional<std::string_view> authority;
  std::optional<std::string_view> query = r.query;
  std::string path;
  if (r.scheme) {
    authority = r.authority;
    path = remove_dot_segments(r.path);
  } else {
    scheme = base.scheme;
    if (r.authority) {
      authority = r.authority;
      path = remove_dot_segments(r.path);
    } else {
      authority = base.authority;
      if (r.path.empty()) {
        path = base.path;
        // Only an absent query inherits the base's; a bare "?" is present and empty, so it
        // replaces it.
        if (!r.query) query = base.query;
      } else if (r.path.front() == '/') {
        path = remove_dot_segments(r.path);
      } else {
        path = remove_dot_segments(merge(base, r.path));
      }
    }
  }

  std::string target;
  if (scheme) target.append(*scheme).append(":");
  if (authority) target.append("//").append(*authority);
  target.append(path);
  if (query) target.append("?").append(*query);
  // The base's fragment is never carried over.
  if (r.fragment) target.append("#").append(*r.fragment);
  return target;
}

}  // namespace vnt::provider_adapters
