// The JSON forms of the author identity records and of a file location.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/open_in.h"
#include "vantorel/json/json.h"

// Compile-time tables tie JSON keys and texts to struct members and enumerators; the identities
// record nests the single identity's table three times, and the update record uses the scope's
// texts.
template <>
struct vnt::json::Enum<vnt::core::GitAuthorIdentityScope> {
  // Position pairs each text with its enumerator, Repository = 0 with "repository" and Global = 1
  // with "global", so both lists must change together.
  static constexpr std::string_view texts[] = {"repository", "global"};
};

template <>
struct vnt::json::Record<vnt::core::GitAuthorIdentity> {
  using T = vnt::core::GitAuthorIdentity;
  static constexpr std::string_view name = "GitAuthorIdentity";
  // An unset name or email is a normal state here, so both are nullable, not required.
  static constexpr auto fields =
      std::tuple{json::nullable("name", &T::name), json::nullable("email", &T::email)};
};

template <>
struct vnt::json::Record<vnt::core::GitAuthorIdentities> {
  using T = vnt::core::GitAuthorIdentities;
  static constexpr std::string_view name = "GitAuthorIdentities";
  static constexpr auto fields =
      std::tuple{json::required("repository", &T::repository),
                 json::required("global", &T::global), json::required("effective", &T::effective)};
};

template <>
struct vnt::json::Record<vnt::core::GitAuthorIdentityUpdate> {
  using T = vnt::core::GitAuthorIdentityUpdate;
  static constexpr std::string_view name = "GitAuthorIdentityUpdate";
  // The scope is required although the struct defaults it to Repository, so a request has to say
  // which configuration it writes.
  static constexpr auto fields =
      std::tuple{json::required("scope", &T::scope), json::required("name", &T::name),
                 json::required("email", &T::email)};
};

template <>
struct vnt::json::Record<vnt::core::FileLocation> {
  using T = vnt::core::FileLocation;
  static constexpr std::string_view name = "FileLocation";
  // The raw forms are optional because they exist only where the display text does not name the
  // path's bytes.
  static constexpr auto fields = std::tuple{
      json::required("name", &T::name), json::required("relativePath", &T::relative_path),
      json::required("absolutePath", &T::absolute_path), json::required("exists", &T::exists),
      json::required("editorAvailable", &T::editor_available),
      json::optional("rawRelativePath", &T::raw_relative_path),
      json::optional("rawAbsolutePath", &T::raw_absolute_path)};
};
