/*
 * Keeps one queue of behaviours per key behind a single mutex: add appends to the key's queue,
 * take hands out the front one and counts it as used, and a queue that runs empty is removed from
 * the map.
 */
#include "behaviour_table.h"

namespace pixhoard::fake {

void BehaviourTable::add(const std::string& key, const Behaviour& behaviour) {
  // A behaviour for zero requests could never be taken, so it is not stored.
  if (behaviour.times == 0) return;
  const std::lock_guard lock(mutex_);
  behaviours_[key].push_back(behaviour);
}

std::optional<Behaviour> BehaviourTable::take(const std::string& key) {
  if (key.empty()) return std::nullopt;
  const std::lock_guard lock(mutex_);
  const auto found = behaviours_.find(key);
  if (found == behaviours_.end() || found->second.empty()) return std::nullopt;
  std::deque<Behaviour>& queue = found->second;
  Behaviour behaviour = queue.front();
  // Only positive counts are decremented, so a behaviour with times -1 stays at the front for good
  // and any behaviour added after it for the same key never comes up.
  if (queue.front().times > 0 && --queue.front().times == 0) queue.pop_front();
  if (queue.empty()) behaviours_.erase(found);
  return behaviour;
}

void BehaviourTable::clear() {
  const std::lock_guard lock(mutex_);
  behaviours_.clear();
}

}  // namespace pixhoard::fake
