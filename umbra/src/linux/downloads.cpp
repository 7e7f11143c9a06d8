#include "linux/downloads.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/download_name.hpp"
#include "linux/gobject_ptr.hpp"
#include "linux/unique_fd.hpp"

namespace umbra::gtk {
namespace {

constexpr const char* kJobKey = "umbra-download-job";
// The file the engine writes, inside the private folder.
constexpr const char* kPartName = "download.part";

std::string download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return choose_download_folder(configured ? configured : "", g_get_home_dir());
}

std::string errno_text(int error) { return std::strerror(error); }

// One download: the download folder, and the private folder inside it where the engine
// writes until the file is complete. Whatever is left in the private folder goes with it.
class DownloadJob {
 public:
  DownloadJob() = default;
  DownloadJob(const DownloadJob&) = delete;
  DownloadJob& operator=(const DownloadJob&) = delete;
  ~DownloadJob() { discard(); }

  // Makes the folders; the path of the file the engine is to write.
  Result<std::string> prepare() {
    const std::string folder = download_folder();
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      return fail("cannot make the download folder " + folder + ": " + errno_text(errno));
    }
    folder_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) return fail("cannot open the download folder " + folder + ": " + errno_text(errno));
    // Hidden while the download runs, readable by the user alone, and in the download
    // folder itself, so that the finished file moves into place without a copy.
    std::string temp = folder + "/.partial-download-XXXXXX";
    if (!::mkdtemp(temp.data())) {
      return fail("cannot make a folder for the download in " + folder + ": " + errno_text(errno));
    }
    temp_name_ = temp.substr(folder.size() + 1);
    temp_ = UniqueFd(::openat(folder_.get(), temp_name_.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!temp_) {
      (void)::unlinkat(folder_.get(), temp_name_.c_str(), AT_REMOVEDIR);
      return fail("cannot open the download's folder: " + errno_text(errno));
    }
    return temp + "/" + kPartName;
  }

  // Moves the finished file into the download folder under the first free name. A name
  // that exists in any form (a file, a folder, a symbolic link) is never replaced or
  // followed: the move itself refuses it.
  Result<std::string> place() {
    if (!temp_ || !folder_) return fail("the download has no file");
    return place_download(suggested, [&](const std::string& name) {
      if (::renameat2(temp_.get(), kPartName, folder_.get(), name.c_str(), RENAME_NOREPLACE) == 0) {
        return NameTry::Placed;
      }
      if (errno == EEXIST) return NameTry::Taken;
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return NameTry::Failed;
      // A file system without the no-replace move: a new link never replaces a name either.
      if (::linkat(temp_.get(), kPartName, folder_.get(), name.c_str(), 0) == 0) {
        (void)::unlinkat(temp_.get(), kPartName, 0);
        return NameTry::Placed;
      }
      return errno == EEXIST ? NameTry::Taken : NameTry::Failed;
    });
  }

  // Removes the private folder and whatever the engine left in it.
  void discard() {
    if (!temp_) return;
    // The listing owns a descriptor of its own once it is open.
    const int fd = ::dup(temp_.get());
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fd >= 0 ? ::fdopendir(fd) : nullptr, ::closedir);
    if (!dir && fd >= 0) ::close(fd);
    while (dir) {
      const dirent* entry = ::readdir(dir.get());
      if (!entry) break;
      const std::string name = entry->d_name;
      if (name != "." && name != "..") (void)::unlinkat(temp_.get(), name.c_str(), 0);
    }
    temp_.reset();
    (void)::unlinkat(folder_.get(), temp_name_.c_str(), AT_REMOVEDIR);
  }

  std::string suggested;
  bool failed = false;

 private:
  UniqueFd folder_;
  UniqueFd temp_;
  std::string temp_name_;
};

DownloadJob* job_of(WebKitDownload* download) {
  return static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(download), kJobKey));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  DownloadJob* job = job_of(download);
  if (!job) return FALSE;
  job->suggested = suggested ? suggested : "";
  auto path = job->prepare();
  if (!path) {
    std::fprintf(stderr, "download: not saved: %s\n", path.error().message.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;  // the engine's own choice of a place is never made
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  if (DownloadJob* job = job_of(download)) job->failed = true;
}

// Comes after every download, failed or not.
void on_finished(WebKitDownload* download, gpointer) {
  DownloadJob* job = job_of(download);
  if (!job) return;
  if (!job->failed) {
    if (auto placed = job->place(); !placed) {
      std::fprintf(stderr, "download: not saved: %s\n", placed.error().message.c_str());
    }
  }
  job->discard();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto job = std::make_unique<DownloadJob>();
  // The download owns its job: the job goes when the download does.
  g_object_set_data_full(G_OBJECT(download), kJobKey, job.release(),
                         [](gpointer owned) { std::unique_ptr<DownloadJob>(static_cast<DownloadJob*>(owned)); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace umbra::gtk
