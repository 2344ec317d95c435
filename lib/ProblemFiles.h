// What the problem-file readers and writers share (internal header): the
// check that an object holds a problem to write, an output file that
// replaces its target only once written in full, and the check that refuses
// a directory as an input file.
#ifndef QUORVEX_PROBLEMFILES_H
#define QUORVEX_PROBLEMFILES_H

#include <initializer_list>
#include <memory>
#include <fstream>
#include <string>

class MatrixQuorvex;
class Quorvex;

namespace quorvex {

// Refuses to write what is not a problem: 15 (ERR_NUM_BLOCKS) when there is
// no block or one of `vectors` (the costs, bounds and sides the writer
// needs) is absent, as in a new object or after a failed read; 16
// (ERR_N_NULL) when blocks are counted but the block matrices are absent.
// The message adds that the object holds no problem to write and why.
void require_problem(int numBlocks, const MatrixQuorvex* N,
                     std::initializer_list<const double*> vectors);
// The same for the problem an object holds, with the vectors its form and
// objective type need.
void require_problem(const Quorvex& P);

// True when `path` names a directory (which a reader cannot read as a file).
bool is_directory(const char* path);

// An output file that replaces `file` only when complete. The text goes to a
// new file of a unique name in the target's directory; commit() flushes it
// to the disk and renames it over the target, so a failure at any point
// (full disk, file-size limit, I/O error, an exception of the caller)
// leaves an existing file as it was and removes the new one. A replaced
// file keeps its permissions; a symbolic link to a regular file stays a
// link and its target is replaced. A name that is not a regular file (a
// device, a FIFO, a link to one) or names one of /dev or /proc (such as
// /dev/stdout, even when it stands for a regular file) is written in place,
// as there is no old content to keep.
class OutputFile {
public:
    // Creates the new file, with the writers' number format (14 significant
    // digits, general notation); raises 23 (ERR_CANNOT_WRITE_FILE) naming
    // `file`, line -1, when it cannot be created or an existing target
    // cannot be written.
    explicit OutputFile(const std::string& file);
    // Not committed: the new file is removed, the target left unchanged.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The stream to write to. It is a file stream, as the matrix printing
    // takes one, whose output goes through this object's buffer.
    std::ofstream& stream() { return out_; }

    // Makes the written text the content of the file; raises 23 naming the
    // file when any write, the flush to the disk, the close or the rename
    // failed (the target then stays as it was).
    void commit();

private:
    class Buffer;

    std::string file_;    // the name as given, for the error
    std::string target_;  // the path replaced (a link resolved)
    std::string temp_;    // the new file; "" when writing in place
    int fd_ = -1;
    std::unique_ptr<Buffer> buf_;
    std::ofstream out_;

    void open_in_place();
    void open_replacement(bool exists, unsigned mode, unsigned uid, unsigned gid);
    [[noreturn]] void fail();
};

}  // namespace quorvex

#endif
