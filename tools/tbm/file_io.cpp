#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture.h"

namespace tbm_tool {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw tool_error(what + ": " + strerror(errno));
}

} // namespace

std::vector<uint8_t> read_file(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
  // come; regular files read the same either way.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    fail("cannot open");
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    fail("cannot read");
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw tool_error("not a regular file");
  }
  if (size_t(st.st_size) > c_input_size_max) {
    close(fd);
    throw tool_error("the file is larger than " +
                     std::to_string(c_input_size_max >> 20) + " MB");
  }
  std::vector<uint8_t> bytes(size_t(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      errno = e;
      fail("cannot read");
    }
    if (n == 0)
      break; // shrank while reading
    done += size_t(n);
  }
  bytes.resize(done);
  close(fd);
  return bytes;
}

void write_file_atomic(const std::string& path,
                       const std::vector<uint8_t>& bytes) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file is renamed over the target, which would replace a
  // device, a FIFO or a folder's entry rather than write to it.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw tool_error(S_ISDIR(st.st_mode)
                         ? "is a folder, not a file name"
                         : "is not a regular file; give a file name");
  // Shortened, so that a target name near the 255-byte limit still has
  // room for the dot and the random suffix.
  std::string tmp = dir + "/." + name.substr(0, 128) + ".XXXXXX";
  int fd = mkstemp(&tmp[0]);
  if (fd < 0)
    fail("cannot create a file in " + dir);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      int e = errno;
      close(fd);
      unlink(tmp.c_str());
      errno = e;
      fail("cannot write");
    }
    done += size_t(n);
  }
  // mkstemp makes the file private; give it the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  int error = fsync(fd) == 0 ? 0 : errno;
  if (close(fd) != 0 && error == 0)
    error = errno;
  if (error != 0) {
    unlink(tmp.c_str());
    errno = error;
    fail("cannot write");
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    errno = e;
    fail("cannot replace");
  }
}

} // namespace tbm_tool
