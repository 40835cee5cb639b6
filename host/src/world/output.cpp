// OutputFile: a file written whole or not at all (temporary beside the target, then renamed).
#include "fleet/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace fleet {

namespace {

std::string Reason() { return std::strerror(errno); }

// The longest file name (one path component) the file systems we write to take, in bytes.
constexpr std::size_t kNameMax = 255;
// The temporary's name: "." + the target's name (cut to fit) + "." + random hex digits + ".tmp".
constexpr std::size_t kRandomDigits = 16;
constexpr const char* kTempSuffix = ".tmp";
constexpr std::size_t kTempExtra = 1 + 1 + kRandomDigits + 4;
// Fresh names tried before giving up (each is 64 random bits: a clash means someone else is
// making names there as fast as we do).
constexpr int kTempAttempts = 64;

std::string RandomHex() {
    static thread_local std::mt19937_64 mix{std::random_device{}()};
    std::random_device rd;
    std::uint64_t r = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ mix();
    static const char kDigits[] = "0123456789abcdef";
    std::string s(kRandomDigits, '0');
    for (char& c : s) {
        c = kDigits[r & 0xf];
        r >>= 4;
    }
    return s;
}

// A fresh, unguessable temporary name beside `target`: same folder, so the rename stays on one
// file system, and a name no longer than the file system takes whatever the target's length.
std::string TempName(const std::string& target) {
    const fs::path p(target);
    std::string base = p.filename().string();
    if (base.size() + kTempExtra > kNameMax) {
        std::size_t cut = kNameMax - kTempExtra;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;   // whole UTF-8 characters
        base.resize(cut);
    }
    const std::string name = "." + base + "." + RandomHex() + kTempSuffix;
    return p.has_parent_path() ? (p.parent_path() / name).string() : name;
}

bool Rename(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool EndsWithSeparator(const std::string& path) {
    if (path.empty()) return false;
    const char last = path.back();
#if defined(_WIN32)
    return last == '/' || last == '\\';
#else
    return last == '/';
#endif
}

// What a path names for writing, once its links are followed.
struct Target {
    enum Kind { kFile, kDevice, kDescriptor } kind = kFile;
    std::string path;   // the file or device itself (a link's target, not the link)
    int fd = -1;        // kDescriptor: one of this process's open descriptors
};

#if !defined(_WIN32)
// The longest chain of links followed, as the system's own limit for one path.
constexpr int kMaxLinks = 40;

// True, with the number in *fd, when `path` names one of this process's own open descriptors
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1): those are written through as they are open, never
// reopened or replaced.
bool OwnDescriptor(const std::string& path, int* fd) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    if (name.empty() || name.size() > 9) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) return false;
    if (std::string(real) != "/proc/" + std::to_string(::getpid()) + "/fd") return false;
    *fd = std::stoi(name);
    return true;
}

// Follows the links of `path` to what is written: a regular file (or none yet), a device, or an
// open descriptor of this process. False with the reason for a folder, a pipe, a socket, a loop.
bool Resolve(const std::string& path, Target* t, std::string* why) {
    std::string cur = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (EndsWithSeparator(cur)) {
            *why = "a file name cannot end with a slash";
            return false;
        }
        if (OwnDescriptor(cur, &t->fd)) {
            t->kind = Target::kDescriptor;
            t->path = cur;
            return true;
        }
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *why = Reason();
                return false;
            }
            t->kind = Target::kFile;   // a new file (its folders are made when opened)
            t->path = cur;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> buf(static_cast<std::size_t>(st.st_size > PATH_MAX ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(cur.c_str(), buf.data(), buf.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
                *why = n < 0 ? Reason() : std::string("cannot read the link");
                return false;
            }
            std::string to(buf.data(), static_cast<std::size_t>(n));
            if (to[0] != '/') {
                const fs::path parent = fs::path(cur).parent_path();
                if (!parent.empty()) to = (parent / to).string();
            }
            cur = to;
            continue;
        }
        t->path = cur;
        if (S_ISREG(st.st_mode)) {
            t->kind = Target::kFile;
            return true;
        }
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            t->kind = Target::kDevice;
            return true;
        }
        *why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is neither a regular file nor a device (a pipe or a socket)";
        return false;
    }
    *why = std::strerror(ELOOP);
    return false;
}
#else
bool Resolve(const std::string& path, Target* t, std::string* why) {
    if (EndsWithSeparator(path)) {
        *why = "a file name cannot end with a slash";
        return false;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    t->path = path;
    t->kind = Target::kFile;
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        if (fs::is_directory(st)) {
            *why = "it is a folder";
            return false;
        }
        t->kind = Target::kDevice;   // NUL, CON and the like: written in place
    }
    return true;
}
#endif

#if !defined(_WIN32)
// A descriptor opened for writing in place, as the stream that writes to it; fail(why) when it
// could not be opened, or the stream could not be made (the descriptor is closed then).
template <class Fail>
bool AdoptDescriptor(int fd, std::FILE** f, Fail fail) {
    if (fd < 0) return fail(Reason());
    *f = ::fdopen(fd, "wb");
    if (!*f) {
        const std::string r = Reason();
        ::close(fd);
        return fail(r);
    }
    return true;
}
#endif

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* error) {
    discard();
    path_ = path;
    failed_ = false;
    failure_.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write " + path + ": " + why;
        return false;
    };
    if (path.empty()) return fail("no file name");
    Target target;
    std::string why;
    if (!Resolve(path, &target, &why)) return fail(why);
    temp_.clear();
#if !defined(_WIN32)
    if (target.kind == Target::kDescriptor) {
        // What this process already printed there comes first.
        std::fflush(stdout);
        std::fflush(stderr);
        return AdoptDescriptor(::fcntl(target.fd, F_DUPFD_CLOEXEC, 0), &f_, fail);
    }
    if (target.kind == Target::kDevice) {
        // Written in place, never created or truncated, checked all the same.
        return AdoptDescriptor(::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC), &f_, fail);
    }
#else
    if (target.kind == Target::kDevice) {
        f_ = std::fopen(target.path.c_str(), "wb");
        if (!f_) return fail(Reason());
        return true;
    }
#endif
    target_ = target.path;
    std::error_code ec;
    const fs::path p(target.path);
    if (p.has_parent_path()) {
        fs::create_directories(p.parent_path(), ec);
        if (!fs::is_directory(p.parent_path(), ec)) return fail("cannot make the folder " + p.parent_path().string());
    }
    for (int attempt = 0; attempt < kTempAttempts && !f_; ++attempt) {
        temp_ = TempName(target.path);
#if defined(_WIN32)
        if (fs::exists(temp_, ec)) continue;
        f_ = std::fopen(temp_.c_str(), "wb");
        if (!f_) break;
#else
        // Exclusive creation: never write through a name someone else made. The new file takes
        // the target's permissions when there is one.
        mode_t mode = 0666;
        struct stat tst;
        if (::stat(target.path.c_str(), &tst) == 0) mode = tst.st_mode & 07777;
        int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        f_ = ::fdopen(fd, "wb");
        if (!f_) ::close(fd);
#endif
    }
    if (!f_) {
        const std::string r = Reason();
        temp_.clear();
        return fail(r);
    }
    return true;
}
void OutputFile::write(const char* data, std::size_t size) {
    if (!f_ || failed_ || size == 0) return;
    if (std::fwrite(data, 1, size, f_) != size) {
        failed_ = true;
        failure_ = Reason();
    }
}

void OutputFile::printf(const char* format, ...) {
    if (!f_ || failed_) return;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(f_, format, args) < 0) {
        failed_ = true;
        failure_ = Reason();
    }
    va_end(args);
}

bool OutputFile::commit(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write " + path_ + ": " + why;
        discard();
        return false;
    };
    if (!f_) return fail(path_.empty() ? "not open" : "not open (already written or failed)");
    if (failed_) return fail(failure_);
    if (std::ferror(f_)) return fail("a write failed");
    if (std::fflush(f_) != 0) return fail(Reason());
#if !defined(_WIN32)
    if (!temp_.empty() && ::fsync(fileno(f_)) != 0) return fail(Reason());
#endif
    std::FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0) {
        const std::string why = Reason();
        if (!temp_.empty()) std::remove(temp_.c_str());
        temp_.clear();
        if (error) *error = "cannot write " + path_ + ": " + why;
        return false;
    }
    if (!temp_.empty()) {
        if (!Rename(temp_, target_)) {
            const std::string why = Reason();
            std::remove(temp_.c_str());
            temp_.clear();
            if (error) *error = "cannot write " + path_ + ": " + why;
            return false;
        }
        temp_.clear();
    }
    return true;
}

void OutputFile::discard() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
}

bool write_file(const std::string& path, const std::string& content, std::string* error) {
    OutputFile out;
    if (!out.open(path, error)) return false;
    out.write(content);
    return out.commit(error);
}

}  // namespace fleet
