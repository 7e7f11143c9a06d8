#pragma once
// The first copy's end of the single-instance hand-over: a Unix-domain stream socket,
// served on the GLib main loop. Each connection from the same user carries one framed
// message; it is read without blocking, within a size and a time limit, passed to the
// handler and acknowledged with one byte. At most kHandOverMaxConnections are read at a
// time; further ones wait, unread, in the socket's queue until a place is free, so a
// later copy behind idle connections is served late (within the read time-out) but
// never cut off.
#include <glib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "linux/unique_fd.hpp"
#include "plugins/single_instance.hpp"

namespace umbra::gtk {

// Limits on what a later copy may send: a message larger than this is dropped, a
// connection that has not delivered its message in this time is closed.
inline constexpr std::size_t kHandOverMaxPayload = single_instance::kMaxPayload;
inline constexpr std::chrono::milliseconds kHandOverReadTimeout{2'000};
// Connections read at the same time; more wait in the socket's queue.
inline constexpr std::size_t kHandOverMaxConnections = 16;
// What one wake-up of a connection reads at most before the loop turns to other events.
inline constexpr std::size_t kHandOverReadPerTurn = 256 * 1024;
// The acknowledgement byte.
inline constexpr char kHandOverAck = 1;

class HandOverListener {
 public:
  // Binds `path` (any file there is replaced: the caller holds the lock that makes it
  // the only listener) and starts accepting on the default main context.
  static Result<std::unique_ptr<HandOverListener>> open(std::string path,
                                                        single_instance::MessageHandler handler);
  // Use open(); takes over a bound, listening socket.
  HandOverListener(std::string path, UniqueFd socket, single_instance::MessageHandler handler);
  ~HandOverListener();
  HandOverListener(const HandOverListener&) = delete;
  HandOverListener& operator=(const HandOverListener&) = delete;

 private:
  struct Connection;
  static gboolean on_accept(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer connection);
  static gboolean on_timeout(gpointer connection);
  // Accepts what waits while there is room; false when the room is full.
  bool accept_all();
  void drop(Connection* connection);
  void start_accepting();

  std::string path_;
  UniqueFd socket_;
  single_instance::MessageHandler handler_;
  guint accept_source_ = 0;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace umbra::gtk
