// Files the host and the runner write: whole or not at all.
//
// An OutputFile writes into a temporary file beside its target and, on commit(), checks every
// write, the flush and the close, then renames the temporary over the target. Until then (and
// whenever anything fails) the target keeps what it held; a file that is not committed is
// removed. The temporary has an unguessable name that fits the file system's name limit. A
// symbolic link is written through: the file it leads to is replaced (its temporary beside it)
// and the link stays. A device (/dev/null, /dev/full, a terminal) and this process's own open
// descriptors (/dev/stdout, /dev/fd/N) are written in place, with the same checks. A folder, a
// name ending in a slash, a pipe or a socket is refused when opened.
#ifndef FLEET_OUTPUT_H
#define FLEET_OUTPUT_H

#include <cstdio>
#include <string>

#include "OrbiterAPI.h"

namespace fleet {

class OAPIFUNC OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();   // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the target's folders as needed and opens the temporary file. False with a message
    // in *error when it cannot be written.
    bool open(const std::string& path, std::string* error = nullptr);
    bool is_open() const { return f_ != nullptr; }
    const std::string& path() const { return path_; }

    // Appends bytes; a failed write is remembered and reported by commit().
    void write(const char* data, std::size_t size);
    void write(const std::string& s) { write(s.data(), s.size()); }
    void printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // The open stream, for writers that format straight into it; null when not open. Any write
    // through it that fails is seen by commit() (the stream's error flag).
    std::FILE* stream() const { return f_; }

    // Flushes, closes and renames over the target. False with a message in *error when any
    // write, the flush, the close or the rename failed; the target is then as it was.
    bool commit(std::string* error = nullptr);
    // Drops what was written; the target is as it was.
    void discard();

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    std::string target_;   // the file renamed over: path_, or the file its links lead to
    std::string temp_;     // empty when writing in place
    bool failed_ = false;
    std::string failure_;
};

// The whole of `content` as the file at `path`, through an OutputFile.
OAPIFUNC bool write_file(const std::string& path, const std::string& content, std::string* error = nullptr);

}  // namespace fleet

#endif  // FLEET_OUTPUT_H
