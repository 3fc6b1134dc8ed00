/*
 * Maps each run outcome to the name the index stores, and back, through one table so both
 * directions agree.
 */
#include "archive/archive_records.h"

namespace pixhoard {
namespace {

constexpr struct {
  RunOutcome outcome;
  const char* name;
} kOutcomes[] = {
    {RunOutcome::Running, "running"},
    {RunOutcome::Finished, "finished"},
    {RunOutcome::Stopped, "stopped"},
    {RunOutcome::Failed, "failed"},
};

}  // namespace

const char* run_outcome_name(RunOutcome outcome) {
  for (const auto& entry : kOutcomes) {
    if (entry.outcome == outcome) return entry.name;
  }
  // An outcome missing from the table is named "running".
  return "running";
}

std::optional<RunOutcome> run_outcome_from_name(const std::string& name) {
  for (const auto& entry : kOutcomes) {
    if (name == entry.name) return entry.outcome;
  }
  return std::nullopt;
}

}  // namespace pixhoard
