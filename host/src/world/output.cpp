// OutputFile: a file written whole or not at all (temporary beside the target, then renamed).
#include "fleet/output.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace fleet {

namespace {

std::atomic<unsigned long> g_serial{0};

std::string Reason() { return std::strerror(errno); }

// A fresh temporary name beside the target: same folder, so the rename stays on one file system.
std::string TempName(const std::string& path) {
#if defined(_WIN32)
    const unsigned long pid = static_cast<unsigned long>(GetCurrentProcessId());
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return path + ".tmp-" + std::to_string(pid) + "-" + std::to_string(++g_serial);
}

bool Rename(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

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
    std::error_code ec;
    const fs::path p(path);
    const fs::file_status st = fs::status(p, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        if (fs::is_directory(st)) return fail("it is a folder");
        // A device or a pipe: written in place, checked all the same.
        f_ = std::fopen(path.c_str(), "wb");
        if (!f_) return fail(Reason());
        temp_.clear();
        return true;
    }
    if (p.has_parent_path()) {
        fs::create_directories(p.parent_path(), ec);
        if (!fs::is_directory(p.parent_path(), ec)) return fail("cannot make the folder " + p.parent_path().string());
    }
    for (int attempt = 0; attempt < 16 && !f_; ++attempt) {
        temp_ = TempName(path);
#if defined(_WIN32)
        if (fs::exists(temp_, ec)) continue;
        f_ = std::fopen(temp_.c_str(), "wb");
#else
        // Exclusive creation: never write through a name someone else made. The new file takes
        // the target's permissions when there is one.
        mode_t mode = 0666;
        struct stat tst;
        if (::stat(path.c_str(), &tst) == 0) mode = tst.st_mode & 07777;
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
        const std::string why = Reason();
        temp_.clear();
        return fail(why);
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
        if (!Rename(temp_, path_)) {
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
