// The steps every change to a share, a grant or a received share's tokens is built from, in
// the order its checks are told: the preview-id gate, the ids its path names, the path, the
// body, the request; then the preview or the answer.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-core/sharing.h"

namespace vnt::core::sharing {

enum class Side { Preview, Apply };

// Where one change goes and how its two requests are named. In a path, "{}" stands for the
// next id of the call, in the order the ids are checked.
struct ChangeRoute {
  std::string_view label;  // of the preview-id gates
  std::string_view preview_path;
  HttpMethod apply_method;
  std::string_view apply_path;
  std::string_view preview_encode_label;
  std::string_view apply_encode_label;
};

// An id placed in a path, with the label its refusal names.
struct PathId {
  std::string_view value;
  std::string_view label;
};

// The share a path lies below.
struct ShareAt {
  std::string_view org_id;
  std::string_view share_id;
};

// The preview refuses any earlier preview; the apply requires one whose id passes the
// identifier rule.
Result<void> preview_id_gate(Side side, const std::optional<std::string>& mutation_preview_id,
                             std::string_view label);

// The gate, then each id in order, then the share path when the route lies below one; the
// route's path for `side` with the ids in place.
Result<std::string> change_path(const ChangeRoute& route, Side side,
                                const std::optional<std::string>& mutation_preview_id,
                                std::optional<ShareAt> below, std::initializer_list<PathId> ids);

// The member `key` of an answer, left in place (`missing` as VNT-CLOUD-0510 when absent, or
// when the answer is no object).
Result<json::Value*> required_member(json::Value& answer, std::string_view key,
                                     std::string_view missing);

// The encoded record POSTed to `path`, answered by a mutation preview.
template <class Record>
Result<share::ShareMutationPreview> send_preview(const cloud::CloudSync& cloud, std::string path,
                                                 const Record& record,
                                                 std::string_view encode_label) {
  VNT_TRY(json::Value body, encode_share_request_body(record, encode_label));
  VNT_TRY(ShareServiceRequest request,
          share_mutation_request(HttpMethod::Post, std::move(path), std::move(body)));
  return share_service_execute_preview(cloud, std::move(request));
}

// The encoded record sent to `path` with `method`; the answer as it came.
template <class Record>
Result<json::Value> send_change(const cloud::CloudSync& cloud, HttpMethod method, std::string path,
                                const Record& record, std::string_view encode_label) {
  VNT_TRY(json::Value body, encode_share_request_body(record, encode_label));
  VNT_TRY(ShareServiceRequest request,
          share_mutation_request(method, std::move(path), std::move(body)));
  return share_service_execute(cloud, std::move(request));
}

// `send_change`, the whole answer read as a share operation.
template <class Record>
Result<share::ShareOperation> send_apply(const cloud::CloudSync& cloud, HttpMethod method,
                                         std::string path, const Record& record,
                                         std::string_view encode_label) {
  VNT_TRY(json::Value answer, send_change(cloud, method, std::move(path), record, encode_label));
  return read_share_operation(std::move(answer));
}

// A whole preview of `route`: the gate, the ids, the path, then the request.
template <class Record>
Result<share::ShareMutationPreview> preview_change(const cloud::CloudSync& cloud,
                                                   const ChangeRoute& route,
                                                   std::optional<ShareAt> below,
                                                   std::initializer_list<PathId> ids,
                                                   const Record& record) {
  VNT_TRY(std::string path,
          change_path(route, Side::Preview, record.mutation_preview_id, below, ids));
  return send_preview(cloud, std::move(path), record, route.preview_encode_label);
}

// A whole apply of `route`, answered by a share operation.
template <class Record>
Result<share::ShareOperation> apply_change(const cloud::CloudSync& cloud, const ChangeRoute& route,
                                           std::optional<ShareAt> below,
                                           std::initializer_list<PathId> ids,
                                           const Record& record) {
  VNT_TRY(std::string path,
          change_path(route, Side::Apply, record.mutation_preview_id, below, ids));
  return send_apply(cloud, route.apply_method, std::move(path), record, route.apply_encode_label);
}

}  // namespace vnt::core::sharing
