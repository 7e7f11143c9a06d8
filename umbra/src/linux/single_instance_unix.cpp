// The single-instance hand-over on Linux: a lock file held with flock decides which copy
// is the first; the first copy listens on a Unix-domain socket beside it, a later copy
// connects there and sends its message. Both live in a folder only this user can enter.
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "linux/gobject_ptr.hpp"
#include "linux/hand_over_listener.hpp"
#include "linux/single_instance_unix.hpp"
#include "linux/unique_fd.hpp"
#include "plugins/single_instance.hpp"

namespace umbra::gtk {
namespace {

using Clock = std::chrono::steady_clock;
using single_instance::Names;

// `path` is a real folder (no link) of this user that nobody else may enter.
Result<void> check_private_folder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail(path + ": " + g_strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fail(path + " is not a folder");
  if (info.st_uid != ::getuid()) return fail(path + " belongs to another user");
  if ((info.st_mode & 077) != 0) return fail(path + " is open to other users");
  return {};
}

// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it is this user's own
// private folder; otherwise (unset, or not private) "<temp>/<identifier>-<uid>", made
// with mode 0700 and checked the same way.
Result<std::string> hand_over_folder(const Names& names) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && check_private_folder(runtime)) return std::string(runtime);
  std::string folder =
      std::string(g_get_tmp_dir()) + "/" + names.private_folder(std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot make " + folder + ": " + g_strerror(errno));
  }
  if (auto checked = check_private_folder(folder); !checked) return std::unexpected(checked.error());
  return folder;
}

Result<std::string> object_path(const Names& names, const std::string& name) {
  auto folder = hand_over_folder(names);
  if (!folder) return std::unexpected(folder.error());
  return *folder + "/" + name;
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (entry.revents & events) != 0;
  }
}

class SocketPeer final : public single_instance::Peer {
 public:
  explicit SocketPeer(UniqueFd fd) : fd_(std::move(fd)) {}

  Outcome send(std::uint32_t kind, std::string_view payload, std::chrono::milliseconds timeout) override {
    const auto deadline = Clock::now() + timeout;
    const std::string frame = single_instance::encode_frame(kind, payload);
    std::size_t sent = 0;
    while (sent < frame.size()) {
      const ssize_t wrote = ::send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (wrote > 0) {
        sent += static_cast<std::size_t>(wrote);
      } else if (wrote < 0 && errno == EINTR) {
        continue;
      } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait_for(fd_.get(), POLLOUT, deadline)) return Outcome::NotTaken;
      } else {
        return Outcome::NotTaken;
      }
    }
    // The first copy acknowledges a message once it has handled it; a connection that
    // ends without the acknowledgement was cut off before the message was read. The
    // message waits in the socket's queue while the first copy is busy with others.
    while (wait_for(fd_.get(), POLLIN, deadline)) {
      char ack = 0;
      const ssize_t got = ::recv(fd_.get(), &ack, 1, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return got == 1 && ack == kHandOverAck ? Outcome::Taken : Outcome::NotTaken;
    }
    return Outcome::NotTaken;
  }

 private:
  UniqueFd fd_;
};

class UnixSingleInstance final : public single_instance::Platform {
 public:
  bool take_lock(const Names& names) override {
    auto path = object_path(names, names.lock);
    if (!path) {
      std::fprintf(stderr, "single-instance: no lock, carrying on as the first copy: %s\n",
                   path.error().message.c_str());
      return true;
    }
    UniqueFd fd(::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return true;
    for (;;) {
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      return errno != EWOULDBLOCK;
    }
    lock_ = std::move(fd);
    return true;
  }

  Result<void> listen(const Names& names, single_instance::MessageHandler handler) override {
    auto path = object_path(names, names.window);
    if (!path) return std::unexpected(path.error());
    auto listener = HandOverListener::open(std::move(*path), std::move(handler));
    if (!listener) return std::unexpected(listener.error());
    listener_ = std::move(*listener);
    return {};
  }

  std::unique_ptr<single_instance::Peer> find(const Names& names) override {
    auto path = object_path(names, names.window);
    if (!path || path->size() >= sizeof(sockaddr_un::sun_path)) return nullptr;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return nullptr;
    // A full queue (EAGAIN) counts as not found for this try.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      return nullptr;
    }
    // Our working directory and arguments go only to a program of our own user.
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer) ||
        peer.uid != ::getuid()) {
      return nullptr;
    }
    return std::make_unique<SocketPeer>(std::move(fd));
  }

  void pause(std::chrono::milliseconds duration) override {
    g_usleep(static_cast<gulong>(duration.count()) * 1000);
  }

  std::string current_directory() override {
    std::vector<char> buffer(4096);
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
      if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
      buffer.resize(buffer.size() * 2);
    }
  }

  // The arguments as the kernel keeps them, each ended by a NUL.
  std::vector<std::string> arguments() override {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return {};
    const GCharPtr owned(contents);
    std::vector<std::string> args;
    std::string_view rest(contents, length);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\0');
      args.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return args;
  }

  void end_process() override {
    // Nothing of the application exists yet besides the event loop; what this copy
    // holds goes with the process.
    listener_.reset();
    lock_.reset();
    std::fflush(nullptr);
    std::exit(0);
  }

 private:
  UniqueFd lock_;  // released last: the listener's file is removed while it is held
  std::unique_ptr<HandOverListener> listener_;
};

}  // namespace

std::unique_ptr<single_instance::Platform> make_single_instance_platform() {
  return std::make_unique<UnixSingleInstance>();
}

}  // namespace umbra::gtk
