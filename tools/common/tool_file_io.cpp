#include "common/tool_file_io.h"

#include "common/tool_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool_io {

namespace {

// Sets *error to what, the system's reason for errno e, and fails.
bool failed(std::string* error, const std::string& what, int e) {
  *error = what + ": " + strerror(e);
  return false;
}

// Why no file can be made in dir, in plain words: a folder like /proc
// exists but answers "no such file" when asked for a new one.
bool cannot_create(std::string* error, const std::string& dir, int e) {
  std::string what = "cannot create a file in " + dir;
  struct stat st;
  bool is_folder = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (e == ENOENT && !is_folder)
    *error = what + ": there is no such folder";
  else if (e == ENOENT || e == EPERM || e == EINVAL || e == EOPNOTSUPP)
    *error = what + ": that folder does not take new files";
  else if (e == EACCES)
    *error = what + ": no permission to write there";
  else if (e == EROFS)
    *error = what + ": the file system is read-only";
  else if (e == ENOTDIR)
    *error = what + ": part of that path is not a folder";
  else
    return failed(error, what, e);
  return false;
}

} // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool try_read_file(const std::string& path, uint64_t limit,
                   std::vector<uint8_t>* out, std::string* error) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
  // come; regular files read the same either way.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return failed(error, "cannot open", errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return failed(error, "cannot read", e);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *error = "not a regular file";
    return false;
  }
  if (uint64_t(st.st_size) > limit) {
    close(fd);
    *error = std::to_string(uint64_t(st.st_size)) + " bytes, more than the " +
             std::to_string(limit) + " bytes allowed here";
    return false;
  }
  out->resize(size_t(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return failed(error, "cannot read", e);
    }
    if (n == 0)
      break; // shrank while reading
    done += size_t(n);
  }
  out->resize(done);
  close(fd);
  return true;
}

bool try_write_file_atomic(const std::string& path,
                           const std::vector<uint8_t>& bytes,
                           std::string* error) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file is renamed over the target, which would replace a
  // device, a FIFO or a folder's entry rather than write to it.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "is a folder, not a file name"
                                 : "is not a regular file; give a file name";
    return false;
  }
  // Shortened, so that a target name near the 255-byte limit still has
  // room for the dot and the random suffix.
  std::string tmp = dir + "/." + name.substr(0, 128) + ".XXXXXX";
  int fd = mkstemp(&tmp[0]);
  if (fd < 0)
    return cannot_create(error, dir.empty() ? "/" : dir, errno);
  int e = 0;
  size_t done = 0;
  while (e == 0 && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      e = errno;
    else if (n == 0)
      e = ENOSPC; // no progress and no reason given
    else
      done += size_t(n);
  }
  // mkstemp makes the file private; give it the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  if (e == 0 && fchmod(fd, 0666 & ~mask) != 0)
    e = errno;
  if (e == 0 && fsync(fd) != 0)
    e = errno;
  if (close(fd) != 0 && e == 0)
    e = errno;
  if (e != 0) {
    unlink(tmp.c_str());
    return failed(error, "cannot write", e);
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    e = errno;
    unlink(tmp.c_str());
    return failed(error, "cannot replace", e);
  }
  return true;
}

std::vector<uint8_t> read_file(const std::string& path, uint64_t limit) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!try_read_file(path, limit, &bytes, &error))
    throw tool_cli::tool_error(path, error);
  return bytes;
}

void write_file_atomic(const std::string& path,
                       const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!try_write_file_atomic(path, bytes, &error))
    throw tool_cli::tool_error(path, error);
}

} // namespace tool_io
