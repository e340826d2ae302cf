// inotify watches one folder per watch descriptor: a tree is watched by walking it, and a
// folder created or moved in later gets its watches when its event arrives. Entries already
// inside such a folder by then are reported as changed, since their own events came before
// the folder was watched.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "vantorel/files/files.h"
#include "vantorel/watcher/watcher.h"

namespace vnt::watcher {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// A folder that went away between listing and watching is no failure.
bool vanished(int error) { return error == ENOENT || error == ENOTDIR; }

bool is_below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return true;
}

struct WatchedFolder {
  fs::path path;
  std::size_t root = 0;  // index into roots_
};

class InotifyWatcher final : public ChangeWatcher {
 public:
  InotifyWatcher(files::UniqueFd inotify, files::UniqueFd wake, EventHandler handler)
      : inotify_(std::move(inotify)), wake_(std::move(wake)), handler_(std::move(handler)) {
    reader_ = std::thread([this] { read_loop(); });
  }

  ~InotifyWatcher() override {
    const std::uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    reader_.join();
  }

  Expected<void, std::string> watch_recursive(const fs::path& root,
                                              const WatchOptions& options) override {
    std::lock_guard lock(mutex_);
    roots_.push_back(options);
    std::vector<int> added;
    auto done = add_tree(root, roots_.size() - 1, /*is_root=*/true, added, nullptr);
    if (!done) {
      for (int wd : added) {
        ::inotify_rm_watch(inotify_.get(), wd);
        folders_.erase(wd);
      }
    }
    return done;
  }

 private:
  // Watches `top` and the folders below it, collecting every entry seen into `found` when
  // given (for a folder that appeared while watching, whose entries' own events were missed).
  // Fails on the first folder that cannot be watched or listed for a reason other than
  // having gone away (a root that is missing fails too).
  Expected<void, std::string> add_tree(const fs::path& top, std::size_t root, bool is_root,
                                       std::vector<int>& added, std::vector<fs::path>* found) {
    const WatchOptions& options = roots_[root];
    std::vector<fs::path> pending = {top};
    while (!pending.empty()) {
      fs::path folder = std::move(pending.back());
      pending.pop_back();
      const int wd = ::inotify_add_watch(inotify_.get(), folder.c_str(), kMask);
      if (wd < 0) {
        const int error = errno;
        if (vanished(error) && !(is_root && folder == top)) continue;
        return files::error_text(error);
      }
      added.push_back(wd);
      folders_[wd] = WatchedFolder{folder, root};
      // Plain readdir: a path is built only for the folders to descend into, not for each
      // of the (many more) files.
      std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
      if (!listing) {
        const int error = errno;
        if (vanished(error)) continue;
        return files::error_text(error);
      }
      for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
          if (errno != 0 && !vanished(errno)) return files::error_text(errno);
          break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (found) found->push_back(folder / name);
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
          struct stat info {};
          is_folder = ::fstatat(::dirfd(listing.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISDIR(info.st_mode);
        }
        if (!is_folder || (options.skip_folder && options.skip_folder(name))) continue;
        pending.push_back(folder / name);
      }
    }
    return Ok{};
  }

  // Forgets the watches of a folder moved away and of everything below it.
  void forget_tree(const fs::path& folder) {
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (is_below(it->second.path, folder)) {
        ::inotify_rm_watch(inotify_.get(), it->first);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void deliver(std::vector<fs::path>& paths) {
    if (paths.empty()) return;
    handler_(ChangeEvent{std::move(paths)});
    paths.clear();
  }

  // Turns one buffer of kernel events into results, in order.
  void handle_buffer(const char* data, std::size_t size) {
    std::vector<fs::path> paths;
    std::vector<WatchError> errors;
    {
      std::lock_guard lock(mutex_);
      for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event event;
        std::memcpy(&event, data + at, sizeof event);
        const char* name_start = data + at + sizeof(inotify_event);
        at += sizeof(inotify_event) + event.len;
        if (event.mask & IN_Q_OVERFLOW) {
          errors.push_back(WatchError{"the inotify event queue overflowed", false});
          continue;
        }
        const auto folder = folders_.find(event.wd);
        if (folder == folders_.end()) continue;
        if (event.mask & IN_IGNORED) {
          folders_.erase(folder);
          continue;
        }
        const std::string name(name_start, ::strnlen(name_start, event.len));
        const fs::path path = name.empty() ? folder->second.path : folder->second.path / name;
        const std::size_t root = folder->second.root;
        paths.push_back(path);
        if (!(event.mask & IN_ISDIR) || name.empty()) continue;
        if (event.mask & IN_MOVED_FROM) forget_tree(path);
        if (!(event.mask & (IN_CREATE | IN_MOVED_TO))) continue;
        const WatchOptions& options = roots_[root];
        if (options.skip_folder && options.skip_folder(name)) continue;
        std::vector<int> added;
        if (auto done = add_tree(path, root, /*is_root=*/false, added, &paths); !done)
          errors.push_back(WatchError{"cannot watch new folder " + path.string() + ": " + done.error(), false});
      }
    }
    // Errors go first: whoever batches results learns of the loss with these paths.
    for (WatchError& error : errors) handler_(std::move(error));
    deliver(paths);
  }

  void read_loop() {
    set_current_thread_name("vantorel-inotify");
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        handler_(WatchError{"cannot wait for inotify events: " + files::error_text(errno), true});
        return;
      }
      if (fds[1].revents) return;
      if (!fds[0].revents) continue;
      const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        handler_(WatchError{"cannot read inotify events: " + files::error_text(errno), true});
        return;
      }
      handle_buffer(buffer, static_cast<std::size_t>(n));
    }
  }

  files::UniqueFd inotify_;
  files::UniqueFd wake_;
  EventHandler handler_;
  std::mutex mutex_;  // guards roots_ and folders_
  std::vector<WatchOptions> roots_;
  std::map<int, WatchedFolder> folders_;
  std::thread reader_;
};

}  // namespace

Expected<std::unique_ptr<ChangeWatcher>, std::string> make_change_watcher(EventHandler handler) {
  files::UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) return files::error_text(errno);
  files::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return files::error_text(errno);
  try {
    return std::unique_ptr<ChangeWatcher>(
        new InotifyWatcher(std::move(inotify), std::move(wake), std::move(handler)));
  } catch (const std::system_error& error) {
    return std::string(error.what());
  }
}

void set_current_thread_name(std::string_view name) {
  // The kernel holds 15 bytes and a terminating zero.
  char shown[16] = {};
  std::memcpy(shown, name.data(), std::min<std::size_t>(name.size(), 15));
  ::pthread_setname_np(::pthread_self(), shown);
}

}  // namespace vnt::watcher
