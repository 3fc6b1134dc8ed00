#include "behaviour_reply.h"

#include <strings.h>

#include <algorithm>
#include <memory>

namespace pixhoard::fake {
namespace {

// Sets status and headers; gives the content type the body goes out with.
std::string apply_head(const Behaviour& behaviour, httplib::Response& response) {
  response.status = behaviour.status;
  std::string content_type = "text/xml";
  for (const auto& [name, value] : behaviour.headers) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      content_type = value;
    } else {
      response.set_header(name, value);
    }
  }
  return content_type;
}

// Returning false from a content provider makes cpp-httplib close the connection
// without finishing the body: that is how every fault below ends.
void short_body(const std::shared_ptr<const Behaviour>& b, const std::string& type,
                httplib::Response& response) {
  const std::size_t sent = std::min(b->cut_after, b->body.empty() ? 0 : b->body.size() - 1);
  response.set_content_provider(b->body.size(), type,
                                [b, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                  if (sent > 0) sink.write(b->body.data(), sent);
                                  return false;
                                });
}

void drop_mid_body(const std::shared_ptr<const Behaviour>& b, const std::string& type,
                   httplib::Response& response) {
  const std::size_t sent = std::min(b->cut_after, b->body.size());
  response.set_chunked_content_provider(type, [b, sent](std::size_t, httplib::DataSink& sink) {
    if (sent > 0) sink.write(b->body.data(), sent);
    return false;
  });
}

void chunked(const std::shared_ptr<const Behaviour>& b, const std::string& type,
             httplib::Response& response) {
  const std::size_t piece =
      b->cut_after > 0 ? b->cut_after : std::max<std::size_t>(1, (b->body.size() + 3) / 4);
  response.set_chunked_content_provider(
      type, [b, piece](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= b->body.size()) {
          sink.done();
          return true;
        }
        return sink.write(b->body.data() + offset, std::min(piece, b->body.size() - offset));
      });
}

// The first `cut_after` bytes, then silence. A stall that runs its full time
// sends the rest; one ended early (release, clear_behaviours, shut-down) drops
// the connection.
void stall(const std::shared_ptr<const Behaviour>& b, const std::string& type,
           httplib::Response& response, Gate& gate, std::uint64_t ticket) {
  const std::size_t first = std::min(b->cut_after, b->body.size());
  auto send = [b, first, &gate, ticket](std::size_t offset, httplib::DataSink& sink) {
    if (offset == 0 && first > 0 && !sink.write(b->body.data(), first)) return false;
    if (!gate.stall(ticket, b->stall)) return false;
    if (b->body.size() > first) {
      return sink.write(b->body.data() + first, b->body.size() - first);
    }
    return true;
  };
  if (b->body.size() > first) {
    response.set_content_provider(b->body.size(), type,
                                  [send](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    return send(offset, sink);
                                  });
  } else {
    // Nothing left to declare a length for: a chunked body that does not end.
    response.set_chunked_content_provider(type,
                                          [send](std::size_t offset, httplib::DataSink& sink) {
                                            if (!send(offset, sink)) return false;
                                            sink.done();
                                            return true;
                                          });
  }
}

// A tenth of the rate every 100 ms, or under 10 bytes a second one byte at a
// time at that pace; each pause a stall that the gate can end.
void slow(const std::shared_ptr<const Behaviour>& b, const std::string& type,
          httplib::Response& response, Gate& gate, std::uint64_t ticket) {
  const std::size_t rate = std::max<std::size_t>(1, b->bytes_per_second);
  const std::size_t piece = std::max<std::size_t>(1, rate / 10);
  const auto pause = std::chrono::milliseconds(rate >= 10 ? 100 : 1000 / rate);
  response.set_content_provider(
      b->body.size(), type,
      [b, piece, pause, &gate, ticket](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (!gate.stall(ticket, pause)) return false;
        return sink.write(b->body.data() + offset, std::min(piece, b->body.size() - offset));
      });
}

}  // namespace

void answer_with(const Behaviour& behaviour, httplib::Response& response, Gate& gate,
                 std::uint64_t stall_ticket) {
  const std::string type = apply_head(behaviour, response);
  const auto shared = std::make_shared<const Behaviour>(behaviour);
  switch (behaviour.kind) {
    case Behaviour::Kind::Reply:
      response.set_content(behaviour.body, type);
      break;
    case Behaviour::Kind::ShortBody:
      short_body(shared, type, response);
      break;
    case Behaviour::Kind::DropMidBody:
      drop_mid_body(shared, type, response);
      break;
    case Behaviour::Kind::Stall:
      stall(shared, type, response, gate, stall_ticket);
      break;
    case Behaviour::Kind::Chunked:
      chunked(shared, type, response);
      break;
    case Behaviour::Kind::Slow:
      slow(shared, type, response, gate, stall_ticket);
      break;
  }
}

}  // namespace pixhoard::fake
