#include "vantorel/updates/updates.h"

#include "vantorel/json/json.h"

template <>
struct vnt::json::Record<vnt::updates::UpdateInfo> {
  using T = vnt::updates::UpdateInfo;
  static constexpr std::string_view name = "UpdateInfo";
  static constexpr auto fields = std::tuple{
      json::required("currentVersion", &T::current_version), json::required("version", &T::version),
      json::nullable("notes", &T::notes), json::nullable("pubDate", &T::pub_date),
      json::required("mandatory", &T::mandatory)};
};

template <>
struct vnt::json::Record<vnt::updates::UpdateCheckResult> {
  using T = vnt::updates::UpdateCheckResult;
  static constexpr std::string_view name = "UpdateCheckResult";
  static constexpr auto fields = std::tuple{
      json::required("currentVersion", &T::current_version),
      json::required("updateAvailable", &T::update_available), json::nullable("update", &T::update)};
};

template <>
struct vnt::json::Record<vnt::updates::DownloadProgress> {
  using T = vnt::updates::DownloadProgress;
  static constexpr std::string_view name = "DownloadProgress";
  static constexpr auto fields = std::tuple{json::required("downloaded", &T::downloaded),
                                            json::nullable("total", &T::total)};
};

namespace vnt::updates {

std::string to_json(const UpdateInfo& info) { return json::to_json(info); }
std::string to_json(const UpdateCheckResult& result) { return json::to_json(result); }
std::string to_json(const DownloadProgress& progress) { return json::to_json(progress); }

}  // namespace vnt::updates
