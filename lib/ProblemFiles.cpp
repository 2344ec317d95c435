// File handling shared by the problem-file readers and writers: the check
// that a problem is there to write, the output file replaced only once
// complete, and the directory check of the readers.
#include "ProblemFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <streambuf>

#include "ExceptionQuorvex.h"
#include "MpsDialect.h"
#include "Quorvex.h"

namespace quorvex {

namespace {

[[noreturn]] void refuse_no_problem(TYPE_ERROR code, const char* what, int line) {
    throw ExceptionQuorvex(code, "Quorvex", line,
                           std::string("the object holds no problem to write (") + what +
                               "): create or read one first");
}

}  // namespace

void require_problem(int numBlocks, const MatrixQuorvex* N,
                     std::initializer_list<const double*> vectors) {
    if (numBlocks < 1) refuse_no_problem(ERR_NUM_BLOCKS, "no blocks", __LINE__);
    if (N == nullptr) refuse_no_problem(ERR_N_NULL, "no block matrices", __LINE__);
    for (const double* v : vectors)
        if (v == nullptr)
            refuse_no_problem(ERR_NUM_BLOCKS,
                              "costs, bounds or sides missing, as after a failed read", __LINE__);
}

void require_problem(const Quorvex& P) {
    const bool costs = P.typeobj != Quorvex::NONLINEAR;
    const bool quadratic = P.typeobj == Quorvex::QUADRATIC;
    const bool general = !P.instdForm;
    // An absent vector stands in for itself where the form does not need it.
    require_problem(P.numBlocks, P.N,
                    {P.u, P.rhs, costs ? P.c : P.u, quadratic ? P.q : P.u,
                     general ? P.l : P.u, general ? P.lhs : P.u});
}

bool is_directory(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Buffered output to a file descriptor; a failed write is remembered and
// fails the stream.
class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd), data_(new char[kSize]) {
        setp(data_.get(), data_.get() + kSize);
    }

    bool ok() const { return ok_; }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    static constexpr std::size_t kSize = 1 << 16;
    int fd_;
    std::unique_ptr<char[]> data_;
    bool ok_ = true;

    // Writes the buffered text; false (and nothing more written) after a
    // failure.
    bool drain() {
        const char* p = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        while (ok_ && left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok_ = false;
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        setp(data_.get(), data_.get() + kSize);
        return ok_;
    }
};

namespace {

// The directory part of a path ("" for a name in the current directory,
// with its final slash otherwise) and the name after it.
void split_path(const std::string& path, std::string& dir, std::string& base) {
    const std::string::size_type slash = path.find_last_of('/');
    dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for a new file beside `base`, hidden and unique to this process
// and call; the name is short enough for any file-name limit.
std::string temp_name(const std::string& dir, const std::string& base) {
    static std::atomic<unsigned long> counter{0};
    const unsigned long k = counter.fetch_add(1);
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%ld.%lu.%llx.tmp", static_cast<long>(getpid()), k,
                  static_cast<unsigned long long>(tick) & 0xffffffULL);
    return dir + "." + base.substr(0, 64) + tail;
}

// A name of the device or process file systems (/dev/stdout and the like,
// which may stand for an open regular file), given or as the target of a
// link: such a file is written in place, never replaced.
bool names_special_file(const std::string& path, bool link) {
    auto special = [](const std::string& p) {
        return p.compare(0, 5, "/dev/") == 0 || p.compare(0, 6, "/proc/") == 0;
    };
    if (special(path)) return true;
    if (!link) return false;
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 && special(std::string(target, static_cast<std::size_t>(n)));
}

}  // namespace

OutputFile::OutputFile(const std::string& file) : file_(file), target_(file) {
    if (file.empty()) fail();
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) {
        // No such file yet (or a path that cannot be looked up, which the
        // creation of the new file then reports).
        if (names_special_file(file, false))
            open_in_place();
        else
            open_replacement(false, 0, 0, 0);
    } else if (names_special_file(file, S_ISLNK(st.st_mode))) {
        open_in_place();
    } else if (S_ISREG(st.st_mode)) {
        open_replacement(true, st.st_mode, st.st_uid, st.st_gid);
    } else if (S_ISLNK(st.st_mode)) {
        // A link to a regular file: the file it names is replaced.
        struct stat to;
        char* real = nullptr;
        if (stat(file.c_str(), &to) == 0 && S_ISREG(to.st_mode) &&
            (real = realpath(file.c_str(), nullptr)) != nullptr) {
            target_ = real;
            std::free(real);
            open_replacement(true, to.st_mode, to.st_uid, to.st_gid);
        } else {
            open_in_place();
        }
    } else {
        open_in_place();
    }
    buf_.reset(new Buffer(fd_));
    out_.std::ios::rdbuf(buf_.get());  // the stream's own file buffer stays unused
    out_.precision(mps::kPrecision);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::open_in_place() {
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) fail();
}

void OutputFile::open_replacement(bool exists, unsigned mode, unsigned uid, unsigned gid) {
    // An existing file must be writable, as it would be for a write in place.
    if (exists) {
        const int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) fail();
        ::close(probe);
    }
    std::string dir, base;
    split_path(target_, dir, base);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = temp_name(dir, base);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) fail();
    if (exists) {
        // Owner and permissions of the replaced file, where this process may
        // set them.
        if (fchown(fd_, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0) {
            // not the owner: the new file keeps this process's owner
        }
        if (fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) {
            // keeps the permissions it was created with
        }
    }
}

void OutputFile::commit() {
    out_.flush();
    bool ok = !out_.fail() && buf_->ok();
    // On the disk before it takes the old file's place (a replacement only;
    // devices and FIFOs need no flush).
    if (ok && !temp_.empty() && fsync(fd_) != 0 && errno != EINVAL) ok = false;
    if (::close(fd_) != 0 && errno != EINTR) ok = false;
    fd_ = -1;
    if (ok && !temp_.empty()) {
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
        else temp_.clear();
    }
    if (!ok) fail();
}

void OutputFile::fail() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    throw ExceptionQuorvex(ERR_CANNOT_WRITE_FILE, file_);
}

}  // namespace quorvex
