// The first copy's hand-over socket on the GLib main loop.
#include "linux/hand_over_listener.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace umbra::gtk {

struct HandOverListener::Connection {
  HandOverListener* owner;
  UniqueFd fd;
  single_instance::FrameReader reader{kHandOverMaxPayload};
  guint read_source = 0;
  guint timeout_source = 0;

  ~Connection() {
    if (read_source) g_source_remove(read_source);
    if (timeout_source) g_source_remove(timeout_source);
  }
};

namespace {

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return fail("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

Result<std::unique_ptr<HandOverListener>> HandOverListener::open(
    std::string path, single_instance::MessageHandler handler) {
  auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return fail(std::string("socket: ") + g_strerror(errno));
  // A file left by a copy that ended without its clean-up would make bind fail.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot replace " + path + ": " + g_strerror(errno));
  }
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    return fail("cannot bind " + path + ": " + g_strerror(errno));
  }
  if (::listen(socket.get(), SOMAXCONN) != 0) {
    const std::string reason = g_strerror(errno);
    ::unlink(path.c_str());
    return fail("cannot listen on " + path + ": " + reason);
  }
  return std::make_unique<HandOverListener>(std::move(path), std::move(socket), std::move(handler));
}

HandOverListener::HandOverListener(std::string path, UniqueFd socket,
                                   single_instance::MessageHandler handler)
    : path_(std::move(path)), socket_(std::move(socket)), handler_(std::move(handler)) {
  start_accepting();
}

void HandOverListener::start_accepting() {
  if (!accept_source_) {
    accept_source_ = g_unix_fd_add(socket_.get(), G_IO_IN, &HandOverListener::on_accept, this);
  }
}

HandOverListener::~HandOverListener() {
  connections_.clear();
  if (accept_source_) g_source_remove(accept_source_);
  // Only the listener removes its file, while the caller still holds the lock.
  ::unlink(path_.c_str());
}

gboolean HandOverListener::on_accept(gint, GIOCondition, gpointer self) {
  auto* listener = static_cast<HandOverListener*>(self);
  if (listener->accept_all()) return G_SOURCE_CONTINUE;
  // Full: the rest wait in the queue until drop() makes room and accepting starts again.
  listener->accept_source_ = 0;
  return G_SOURCE_REMOVE;
}

bool HandOverListener::accept_all() {
  for (;;) {
    if (connections_.size() >= kHandOverMaxConnections) return false;
    UniqueFd fd(::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return true;  // EAGAIN: nothing more waiting; other errors: try on the next wake-up
    // Only this user's own programs may hand over.
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer) ||
        peer.uid != ::getuid()) {
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->owner = this;
    connection->fd = std::move(fd);
    Connection* raw = connection.get();
    connections_.push_back(std::move(connection));
    raw->read_source = g_unix_fd_add(raw->fd.get(), G_IO_IN, &HandOverListener::on_readable, raw);
    raw->timeout_source = g_timeout_add(static_cast<guint>(kHandOverReadTimeout.count()),
                                        &HandOverListener::on_timeout, raw);
  }
}

gboolean HandOverListener::on_timeout(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  connection->timeout_source = 0;  // this source ends with the return below
  connection->owner->drop(connection);
  return G_SOURCE_REMOVE;
}

gboolean HandOverListener::on_readable(gint, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  HandOverListener* owner = connection->owner;
  std::array<char, 64 * 1024> buffer;
  for (std::size_t read = 0;; read += buffer.size()) {
    // A long message is read over several turns of the loop, so that the window keeps
    // answering meanwhile.
    if (read >= kHandOverReadPerTurn) return G_SOURCE_CONTINUE;
    const ssize_t got = ::recv(connection->fd.get(), buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    if (got <= 0) break;  // closed before the message was whole, or failed
    const auto status = connection->reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (status == single_instance::FrameReader::Status::NeedMore) continue;
    if (status == single_instance::FrameReader::Status::Complete) {
      // The sender waits for the acknowledgement until the handler is done.
      if (connection->timeout_source) g_source_remove(std::exchange(connection->timeout_source, 0));
      g_source_remove(std::exchange(connection->read_source, 0));
      const std::uint32_t kind = connection->reader.kind();
      const std::string payload = connection->reader.take_payload();
      UniqueFd fd = std::move(connection->fd);
      owner->drop(connection);
      if (owner->handler_) owner->handler_(kind, payload);
      ::send(fd.get(), &kHandOverAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      return G_SOURCE_REMOVE;
    }
    break;  // too large
  }
  connection->read_source = 0;  // this source ends with the return below
  owner->drop(connection);
  return G_SOURCE_REMOVE;
}

void HandOverListener::drop(Connection* connection) {
  std::erase_if(connections_, [&](const auto& held) { return held.get() == connection; });
  // A place is free: the connections waiting in the queue are accepted again.
  start_accepting();
}

}  // namespace umbra::gtk
