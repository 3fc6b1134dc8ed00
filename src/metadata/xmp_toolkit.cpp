#include "metadata/xmp_toolkit.h"

#include <exiv2/error.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <mutex>
#include <stdexcept>

#include "metadata/xmp_sidecar.h"

namespace pixhoard {
namespace {

std::mutex registry_mutex;
std::mutex packet_mutex;
std::once_flag started;

void lock_registry(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  if (lock) {
    mutex->lock();
  } else {
    mutex->unlock();
  }
}

}  // namespace

void start_xmp_toolkit() {
  std::call_once(started, [] {
    if (!Exiv2::XmpParser::initialize(lock_registry, &registry_mutex)) {
      throw std::runtime_error("The XMP toolkit cannot start.");
    }
    Exiv2::XmpProperties::registerNs(kPixhoardXmpNamespace, kPixhoardXmpPrefix);
    // A sidecar another program wrote may not parse; that is an answer, not news for stderr.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

std::mutex& xmp_packet_mutex() { return packet_mutex; }

}  // namespace pixhoard
