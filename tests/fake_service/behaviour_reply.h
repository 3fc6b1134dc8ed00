#pragma once
// Turns a Behaviour into the bytes a server side sends.

#include <httplib.h>

#include "fake_service/fake_service.h"
#include "gate.h"

namespace pixhoard::fake {

// `gate` must outlive the response: stalls wait on it while the body is written.
// `stall_ticket` is the gate's ticket from when the request arrived.
void answer_with(const Behaviour& behaviour, httplib::Response& response, Gate& gate,
                 std::uint64_t stall_ticket);

}  // namespace pixhoard::fake
