#include "core/sink.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/failure.hpp"
#include "core/prefault.hpp"

namespace maskery {

namespace {
constexpr std::size_t kBuffer = Sink::kBlock + Sink::kMaxReserve + Sink::kSlack;
}  // namespace

Sink::Sink() : buf_(new char[kBuffer]) {}

Sink::~Sink() = default;

void Sink::make_room(std::size_t n) {
  if (used_ + n > kBlock + kMaxReserve) drain_block();
  map_to(used_ + n);
}

void Sink::map_to(std::size_t end) noexcept {
  mapped_ = prefault_to(buf_.get(), mapped_, end + kSlack, kBuffer);
  limit_ = std::min(kBlock + kMaxReserve, mapped_ - kSlack);
}

void Sink::write(std::string_view s) {
  while (!s.empty()) {
    if (used_ >= kBlock) drain_block();
    if (used_ == 0 && s.size() >= kBlock) {
      // A whole block of a long text (a piece of grep's output) goes out from where it is.
      drain(s.data(), kBlock);
      s.remove_prefix(kBlock);
      continue;
    }
    const std::size_t n = std::min(s.size(), kBlock - used_);
    if (used_ + n > limit_) map_to(used_ + n);
    std::memcpy(buf_.get() + used_, s.data(), n);
    used_ += n;
    s.remove_prefix(n);
  }
}

void Sink::drain_block() {
  // Whatever happens, the block is gone: a failed drain ends the run.
  const std::size_t rest = used_ - kBlock;
  used_ = 0;
  drain(buf_.get(), kBlock);
  std::memmove(buf_.get(), buf_.get() + kBlock, rest);
  used_ = rest;
}

void Sink::flush() {
  const std::size_t n = used_;
  used_ = 0;
  if (n != 0) drain(buf_.get(), n);
}

namespace {

// A listing into a pipe runs at the speed of the pipe, and a pipe of the default size wakes
// reader and writer for every pipe-full. At the unprivileged maximum a /8 goes through
// `| cat >/dev/null` faster than cat of the same bytes does (bench/run.sh). Best effort: a
// refusal leaves the pipe as it was.
void grow_pipe(int fd) noexcept {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

void wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) throw WriteFailure(std::string(msg::write_error) + std::strerror(errno));
  }
  // POLLERR or POLLHUP: the next write reports the reason (EPIPE, say).
}

}  // namespace

void FdSink::drain(const char* data, std::size_t n) {
  if (!large_ && n == kBlock) {
    large_ = true;
    grow_pipe(fd_);
  }
  while (n > 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking descriptor that is full (a parent set O_NONBLOCK on the pipe): not
        // an error. Wait until it takes bytes again.
        wait_writable(fd_);
        continue;
      }
      throw WriteFailure(std::string(msg::write_error) + std::strerror(errno));
    }
    if (w == 0) throw WriteFailure(std::string(msg::write_error) + std::strerror(EIO));
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace maskery
