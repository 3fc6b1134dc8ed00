#pragma once
// The behaviours tests asked for, by service method or path. Behaviours for the
// same key apply in the order they were given; each is used `times` times, and
// one with times -1 stays for good.

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fake_service/fake_service.h"

namespace pixhoard::fake {

class BehaviourTable {
 public:
  void add(const std::string& key, const Behaviour& behaviour);
  // The behaviour for this request's turn, counted as used.
  std::optional<Behaviour> take(const std::string& key);
  void clear();

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<Behaviour>> behaviours_;
};

}  // namespace pixhoard::fake
