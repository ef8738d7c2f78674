// A full disk for a native test: a limit on the size of the files this process writes, past
// which a write fails with EFBIG as on a full disk. The Windows test programs do not include
// this file.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testing_support {

// Lowers the file-size limit of the process to `bytes` for the life of the object, with SIGXFSZ
// ignored meanwhile, and puts both back afterwards.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit small = before_;
    small.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Whether the lower limit took.
  bool Set() const { return set_; }

 private:
  struct sigaction oldAction_ {};
  rlimit before_{};
  bool set_ = false;
};

}  // namespace testing_support
