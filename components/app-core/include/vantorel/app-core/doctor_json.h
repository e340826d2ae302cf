// The JSON forms of the doctor commands' answers that the doctor itself does not write: a
// repair run, a maintenance task, an export and a support bundle. The report, its findings and the recipe view
// keep the doctor's own forms (repair-engine/doctor_json.h, recipes_json.h).
#pragma once

#include <tuple>

#include "vantorel/app-core/doctor.h"
#include "vantorel/json/json.h"
#include "vantorel/repair-engine/doctor_json.h"
#include "vantorel/repair-engine/recipes_json.h"
#include "vantorel/repair-engine/repair-engine.h"

// Describes, as compile-time tables of keys and member pointers, the structs that Doctor's repair,
// maintenance, export and support bundle methods answer with. RepairRun serves both repair_run and
// repair_runs_list, so a change to its keys reaches both answers. The headers included above bring
// the forms for the other doctor commands, so a writer of any doctor answer can include this one
// alone.
template <>
struct vnt::json::Record<vnt::repair_engine::RepairUndo> {
  using T = vnt::repair_engine::RepairUndo;
  static constexpr std::string_view name = "RepairUndo";
  static constexpr auto fields = std::tuple{json::required("checkpointId", &T::checkpoint_id),
                                            json::required("at", &T::at),
                                            json::required("withConflicts", &T::with_conflicts)};
};

template <>
struct vnt::json::Record<vnt::repair_engine::RepairRun> {
  using T = vnt::repair_engine::RepairRun;
  static constexpr std::string_view name = "RepairRun";
  // "startedAt" is required and "completedAt" optional, so a run without an end can still be
  // expressed. "undone" is optional too, and its absence leaves the rest of the run's form
  // unchanged.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("findingGroupId", &T::finding_group_id),
      json::required("recipeId", &T::recipe_id),
      json::required("recipeVersion", &T::recipe_version),
      json::required("operationId", &T::operation_id),
      json::required("result", &T::result),
      json::required("startedAt", &T::started_at),
      json::optional("completedAt", &T::completed_at),
      json::required("remainingFindingIds", &T::remaining_finding_ids),
      json::optional("undone", &T::undone)};
};

template <>
struct vnt::json::Record<vnt::repair_engine::MaintenanceTask> {
  using T = vnt::repair_engine::MaintenanceTask;
  static constexpr std::string_view name = "MaintenanceTask";
  // The two estimates carry their units in their keys, bytes and seconds. Both are optional, so a
  // reader should keep a missing estimate apart from an estimate of 0.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("title", &T::title),
      json::required("description", &T::description),
      json::optional("estimatedSavingBytes", &T::estimated_saving_bytes),
      json::optional("estimatedDurationSec", &T::estimated_duration_sec),
      json::required("requiresHealthyRepo", &T::requires_healthy_repo),
      json::required("destructivePotential", &T::destructive_potential),
      json::required("requiresCheckpoint", &T::requires_checkpoint)};
};

template <>
struct vnt::json::Record<vnt::core::DoctorExport> {
  using T = vnt::core::DoctorExport;
  static constexpr std::string_view name = "DoctorExport";
  // "path" is display text: where the real path had parts that are not UTF-8, it holds U+FFFD and
  // may no longer open the file. "preview" stops at 4000 characters, so a longer report is
  // complete only in its file.
  static constexpr auto fields =
      std::tuple{json::required("path", &T::path), json::required("preview", &T::preview)};
};

template <>
struct vnt::json::Record<vnt::core::SupportBundle> {
  using T = vnt::core::SupportBundle;
  static constexpr std::string_view name = "SupportBundle";
  // The entries of "files" are relative to "path" and have to be joined to it.
  static constexpr auto fields =
      std::tuple{json::required("path", &T::path), json::required("files", &T::files),
                 json::required("redactions", &T::redactions)};
};
